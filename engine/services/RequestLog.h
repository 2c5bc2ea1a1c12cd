// Where the services tell what happened: the users' audit files, the services' logs, the requests
// shown to configuration programs that watch them, and the host's status and error lines.
#pragma once

#include <cstdint>
#include <string>

class CHttpHeader;
class IProxiedClient;

class IRequestLog {
  public:
    virtual ~IRequestLog() = default;

    // One line to the host: a status text when `code` is 0, an error otherwise.
    virtual void ReportError(int32_t code, int32_t detail, const std::string& text) = 0;

    // To the user's audit file, when a user is named and the user's audit covers the event.
    virtual void WriteAuditEvent(const std::string& user, const std::string& client, uint32_t number,
                                 uint32_t event, const std::string& text) = 0;
    virtual void WriteServiceLog(const std::string& service, const std::string& client, uint32_t number,
                                 uint32_t event, const std::string& text) = 0;
    // To the connection user's audit file and, when the service logs the event, the service's log.
    virtual void AuditConnectionEvent(IProxiedClient& client, uint32_t event, const std::string& text) = 0;

    // While no configuration program watches, nothing is kept.
    virtual bool RequestsWatched() const = 0;
    virtual void AnnounceActiveConnection(uint32_t connectionId, CHttpHeader& record,
                                          const std::string& clientPeer, const std::string& serverPeer) = 0;
    virtual void UpdateActiveConnection(uint32_t connectionId, CHttpHeader& record) = 0;
    virtual void RemoveActiveConnection(uint32_t connectionId) = 0;
};
