// What the steps of an HTTP request ask of the service they run in, and no more: the service's
// record, who asks, the site rules, the DNS cache, the upstream proxies, the cache, the settings
// and the way to the origin. The service builds one for each browser connection; tests use a fake.
#pragma once

#include <cstdint>
#include <string>

#include "engine/http/OwnPages.h"
#include "engine/http/SharedFetch.h"
#include "engine/http/WWWRequest.h"
#include "engine/rules/ContentFilterBuffer.h"
#include "engine/services/ClientLogin.h"
#include "engine/services/ServiceSettings.h"

class CFilters;
class CHttpCache;
class CSharedFetchTable;
class CSites;
class CTrafficTotals;
class CWWWProxy;
class IHttpOrigin;

struct UpstreamProxy {
    bool configured = false;
    std::string name;
    UINT port = 0;
};

class IHttpStepContext {
  public:
    virtual ~IHttpStepContext() = default;

    virtual const CWWWProxy& Service() const = 0;
    virtual HttpServiceSettings Settings() const = 0;
    // Who asks: the browser's address, the connection's id and its user.
    virtual std::string ClientAddress() const = 0;
    virtual uint32_t ConnectionId() const = 0;
    virtual std::string UserName() const = 0;
    // The service wants a login that the browser's user lacks.
    virtual bool LoginRequired() const = 0;

    // The proxy's own login pages, for the browser's machine.
    virtual LoginOutcome Login(const std::string& user, const std::string& password) = 0;
    virtual void Logout() = 0;
    virtual PasswordChange ChangePassword(const std::string& user, const std::string& oldPassword,
                                          const std::string& newPassword) = 0;
    virtual bool IsAdministrator(const std::string& user, const std::string& password) const = 0;
    // The browser's machine passes banned sites for a while.
    virtual void GrantBannedBypass() = 0;
    // Where a reserved host's files lie: the pictures, the audit files, the logs.
    virtual std::string OwnFolder(www::OwnHost host) const = 0;

    // The client list lets this browser past banned sites.
    virtual bool HasBannedBypass() const = 0;
    // The site lists and the URLs always revalidated; null until there are some.
    virtual CSites* Sites() const = 0;
    virtual CFilters* AlwaysCheckFilters() const = 0;
    // To the user's audit file and, when the service logs the event, the service's log.
    virtual void AuditEvent(uint32_t event, const std::string& text) = 0;

    // Through the DNS cache: the host's address (empty when it does not resolve) and whether its
    // site marks ban it for the connection's user.
    virtual void ResolveHost(const std::string& host, std::string& address, bool& banned) = 0;
    virtual void RememberHostAddress(const std::string& host, const std::string& address) = 0;
    virtual UpstreamProxy Upstream(TargetKind kind) const = 0;
    // One of this machine's own HTTP proxies: a request there would come back here.
    virtual bool IsOwnProxy(const std::string& address, UINT port) const = 0;
    // The browser may be carried to the dotted address (a refusal is logged).
    virtual bool MayReach(const std::string& address, UINT port) = 0;

    // The content rule for pages of the host, for the connection's user, and what the scanner reads;
    // a site banned by a blocked page; the scanner's counts for the engine's totals. A context
    // without content rules scans nothing.
    virtual ContentRule ContentRuleFor(const std::string& host) const {
        (void)host;
        return {};
    }
    virtual ContentScanTools ScanTools() const { return {}; }
    virtual void AutoBanSite(const std::string& host, const std::string& url) {
        (void)host;
        (void)url;
    }
    virtual void CountFiltered(const FilteredCounts& counts) { (void)counts; }

    // The HTTP cache; null while there is none.
    virtual CHttpCache* Cache() const = 0;
    virtual CTrafficTotals& Traffic() = 0;
    // The engine's shared fetches, and how this connection's worker learns of its fetch; a context
    // without a table shares nothing.
    virtual CSharedFetchTable* SharedFetches() const { return nullptr; }
    virtual SharedFetchPosts PostsForSharedFetch() const { return {}; }
    // The origin that reaches the target (or the upstream proxy) over TCP.
    virtual IHttpOrigin& TcpOrigin() = 0;
};
