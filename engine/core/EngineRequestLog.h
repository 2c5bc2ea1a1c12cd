// The services' request log: the users' audit files and the services' logs (through the log
// manager), the requests shown to the configuration programs that watch them, and the host's error
// line. A part the engine has not made yet (or has let go) takes nothing.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/services/RequestLog.h"

class CConfigServerSlot;
class CLogManager;
class CUsers;
class CUsersAndGroups;

class CEngineRequestLog : public IRequestLog {
  public:
    using HostReport = std::function<void(int32_t code, int32_t detail, const std::string& text)>;
    // The engine's own slots, which it fills on start and empties on stop.
    struct Parts {
        HostReport report;
        const std::unique_ptr<CLogManager>& logs;
        const std::unique_ptr<CUsers>& users;
        CConfigServerSlot& configServer;
    };

    explicit CEngineRequestLog(Parts parts) : m_parts(std::move(parts)) {}

    void ReportError(int32_t code, int32_t detail, const std::string& text) override;
    void WriteAuditEvent(const std::string& user, const std::string& client, uint32_t number, uint32_t event,
                         const std::string& text) override;
    void WriteServiceLog(const std::string& service, const std::string& client, uint32_t number,
                         uint32_t event, const std::string& text) override;
    void AuditConnectionEvent(IProxiedClient& client, uint32_t event, const std::string& text) override;

    // A proxy connection's active request, from the connection's own thread, under the identity of
    // the proxy connection: shown to the configuration programs that watch requests. While none
    // watches, nothing is kept: a program that starts watching sees the requests begun after.
    bool RequestsWatched() const override { return m_requestsWatched.load(std::memory_order_relaxed); }
    void SetRequestsWatched(bool watched) { m_requestsWatched.store(watched, std::memory_order_relaxed); }
    void AnnounceActiveConnection(uint32_t connectionId, CHttpHeader& record, const std::string& clientPeer,
                                  const std::string& serverPeer) override;
    void UpdateActiveConnection(uint32_t connectionId, CHttpHeader& record) override;
    void RemoveActiveConnection(uint32_t connectionId) override;

    // Whether the user's audit file records the event.
    bool IsAuditEnabled(std::string_view user, uint32_t event) const;
    void DeleteUserLogs(const CUsersAndGroups& selection);
    void DeleteServerLogs();

  private:
    Parts m_parts;
    std::atomic<bool> m_requestsWatched{false};
};
