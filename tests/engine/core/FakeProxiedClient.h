// A client socket without a handle that answers what the engine asks of a proxied connection, and
// records what the engine writes to its service's log and copies into it.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "shared/records/ProxiedClient.h"
#include "shared/socketcore/DalvantoSocket.h"

// The defaulted comparison covers client, number, event and text, so a test can compare a whole
// line, or the vector that Log() returns, in one check.
struct ServiceLogLine {
    std::string client;
    uint32_t number;
    uint32_t event;
    std::string text;
    bool operator==(const ServiceLogLine&) const = default;
};

// The switches and names are plain public fields read without a lock, so a test sets them before
// it hands the client to other threads. Only the user's fields and the log are written under
// m_mutex.
class CFakeProxiedClient : public CDalvantoSocket, public IProxiedClient {
  public:
    explicit CFakeProxiedClient(std::string address, uint32_t number = 1)
        : m_address(std::move(address)), m_number(number) {}

    // Both bases are parts of one object, so this pointer is good for as long as the socket lives
    // and hands over no ownership.
    IProxiedClient* AsProxiedClient() override { return this; }

    std::string GetClientAddress() override { return m_address; }
    bool IsSchedulerRequest() override { return m_scheduler; }
    bool IsPrefetchRequest() override { return m_prefetch; }
    bool IsCountedByClientList() override { return m_counted; }
    void SetCountedByClientList() override { m_counted = true; }
    std::string GetUserName() override {
        std::lock_guard lock(m_mutex);
        return m_user;
    }
    void SetClientUser(const std::string& name, const std::string& text, bool assumed) override {
        std::lock_guard lock(m_mutex);
        m_user = name;
        m_userText = text;
        m_assumed = assumed;
    }
    uint32_t GetConnectionNumber() override { return m_number; }
    bool HasService() override { return m_hasService; }
    std::string GetServiceName() override { return m_service; }
    bool UsesSiteRules() override { return m_siteRules; }
    bool IsEventLogged(uint32_t) override { return m_logsEvents; }
    void LogEvent(const std::string& client, uint32_t number, uint32_t event,
                  const std::string& text) override {
        std::lock_guard lock(m_mutex);
        // A caller that logs without asking IsEventLogged first still leaves nothing while the
        // switch is off.
        if (m_logsEvents) m_log.push_back({client, number, event, text});
    }

    // Returns a copy made under the lock, so a test can walk it while other threads go on logging.
    std::vector<ServiceLogLine> Log() {
        std::lock_guard lock(m_mutex);
        return m_log;
    }

    std::string m_address;
    uint32_t m_number;
    bool m_scheduler = false;
    bool m_prefetch = false;
    bool m_counted = false;
    bool m_hasService = true;
    std::string m_service = "HTTP Proxy";
    bool m_siteRules = true;
    bool m_logsEvents = true;
    std::mutex m_mutex;
    std::string m_user;
    std::string m_userText;
    bool m_assumed = false;
    std::vector<ServiceLogLine> m_log;
};
