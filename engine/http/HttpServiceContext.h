// What the HTTP proxy asks of the engine beyond what every service may: the site rules and
// filters, the DNS cache, the upstream proxies, and the settings it reads.
#pragma once

#include <cstdint>
#include <string>

#include "engine/services/ServiceContext.h"

class CFilters;
class CSites;
class CWWWProxy;
class IProxiedClient;

// The engine settings the HTTP proxy reads, as they are at the moment of asking.
struct HttpServiceSettings {
    int32_t compare = 2;  // 0 always ask the origin again, 2 after compMinutes, else serve the copy
    int32_t compMinutes = 1200;
    bool dialSchedulerOnly = false;  // only the scheduler may dial
};

class IHttpServiceContext : public IServiceContext {
  public:
    virtual HttpServiceSettings GetHttpSettings() const = 0;

    // Site rules: whether the client list lets this client past banned sites, the site lists
    // (null until there are some), the URLs always revalidated (null likewise).
    virtual bool HasBannedBypass(CDalvantoSocket* client) const = 0;
    virtual CSites* Sites() const = 0;
    virtual CFilters* AlwaysCheckFilters() const = 0;
    // To the connection user's audit file and, when the service logs the event, the service's log.
    virtual void AuditConnectionEvent(IProxiedClient& client, uint32_t event, const std::string& text) = 0;

    // Through the DNS cache: the host's address (empty when it does not resolve) and whether the
    // host's site marks ban it for the user.
    virtual bool ResolveHost(const std::string& host, const std::string& user, std::string& address,
                             bool& banned) = 0;
    virtual void RememberHostAddress(const std::string& host, const std::string& address) = 0;

    // The upstream proxy of an HTTP service by kind (1 HTTP, 2 secure, 3 FTP).
    virtual bool GetUpstreamProxyConfigured(const CWWWProxy& service, int kind) const = 0;
    virtual std::string GetUpstreamProxyName(const CWWWProxy& service, int kind) const = 0;
    virtual int32_t GetUpstreamProxyPort(const CWWWProxy& service, int kind) const = 0;
    // Whether a running HTTP proxy service listens on the port.
    virtual bool IsHttpProxyPort(UINT port) const = 0;
};
