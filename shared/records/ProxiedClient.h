// What the engine core needs of a proxied connection, reached through its client-side socket: the
// socket that implements this interface is handed to the client list and the access decision as a
// CDalvantoSocket and found again through AsProxiedClient once it is known to be alive, or, where
// the caller owns it (the HTTP proxy's logins), handed as itself.
#pragma once

#include <cstdint>
#include <string>

class IProxiedClient {
  public:
    // The client socket's peer address text.
    virtual std::string GetClientAddress() = 0;
    // The connection comes from the engine's scheduler or its prefetcher.
    virtual bool IsSchedulerRequest() = 0;
    virtual bool IsPrefetchRequest() = 0;
    // Set once the client list counted this socket among its machine's open connections.
    virtual bool IsCountedByClientList() = 0;
    virtual void SetCountedByClientList() = 0;

    // The logged-in user of the connection; empty when none.
    virtual std::string GetUserName() = 0;
    // Copies the machine's user into the connection's client side and its active-connection record.
    virtual void SetClientUser(const std::string& name, const std::string& text, bool assumed) = 0;
    virtual uint32_t GetConnectionNumber() = 0;

    // The service: false when the connection has none.
    virtual bool HasService() = 0;
    virtual std::string GetServiceName() = 0;
    // The service's site-rule switch.
    virtual bool UsesSiteRules() = 0;
    virtual bool IsEventLogged(uint32_t event) = 0;
    // To the service's log, when the service logs the event.
    virtual void LogEvent(const std::string& client, uint32_t number, uint32_t event,
                          const std::string& text) = 0;

  protected:
    ~IProxiedClient() = default;
};
