/*
 * Answers the prefetcher's questions about the engine: its limits, the proxy to go through, and
 * whether a host or link may be fetched, is an ad or is cached already. The methods read the
 * engine's parts at each call and keep no state here, so changed settings and rules count at once.
 * Where a collection is missing, a method falls back to a fixed answer, such as allowed, not an ad
 * or not cached.
 */
#include "engine/core/EnginePrefetchContext.h"

#include "engine/core/ClientConnectionList.h"
#include "engine/core/EngineAccounting.h"
#include "engine/core/EngineIdle.h"
#include "engine/core/EngineServiceSettings.h"
#include "engine/core/EngineSettings.h"
#include "engine/core/Proxies.h"
#include "engine/http/HttpCache.h"
#include "engine/http/HttpServices.h"
#include "engine/rules/AdSites.h"
#include "engine/rules/DnsCache.h"
#include "engine/rules/FilterSiteRules.h"
#include "engine/rules/Filters.h"
#include "engine/rules/Sites.h"
#include "shared/records/DottedAddress.h"
#include "shared/records/HttpHeader.h"
#include "shared/records/Proxy.h"
#include "shared/records/WWWProxy.h"

PrefetchLimits CEnginePrefetchContext::Limits() const {
    const CEngineSettings& settings = *m_parts.settings;
    const PrefetchSettings& prefetch = settings.Get<PrefetchSettings>();
    PrefetchLimits limits;
    limits.maxThreads = prefetch.maxThreads;
    limits.maxSocketsPerThread = prefetch.maxSocketsPerThread;
    limits.precacheDepth = prefetch.precacheDepth;
    // Without disk space there is nowhere to keep what is prefetched. IsCacheRefused and
    // IsPrefetchRefused make the same test.
    limits.off = settings.Get<HttpCacheSettings>().diskSize <= 0;
    return limits;
}

bool CEnginePrefetchContext::LoadTextOnly() const {
    return m_parts.settings->LoadTextOnly();
}

PrefetchProxy CEnginePrefetchContext::Proxy() const {
    PrefetchProxy proxy;
    int32_t bindMode = 0, port = 0;
    std::string address;
    CProxies* proxies = m_parts.proxies.get();
    if (!proxies || !proxies->GetWWWProxyAddress(bindMode, address, port)) return proxy;
    // In this mode the proxy has no address of its own, so the one the engine accepts connections
    // on takes its place.
    if (bindMode == CProxy::kBindEngineAddress)
        address = m_parts.serviceSettings.GetServiceSettings().acceptIp;
    if (!address.empty() && address != "0.0.0.0") proxy.address = address;
    // 8080 is passed on; -1 or 70000 becomes 0.
    proxy.port = port > 0 && port <= 65535 ? static_cast<UINT>(port) : 0;
    return proxy;
}

bool CEnginePrefetchContext::IsIdle() const {
    return IsEngineIdle(*m_parts.settings, m_parts.accounting.Traffic());
}

bool CEnginePrefetchContext::IsAllowed(const std::string& url) const {
    CFilters* filters = m_parts.prefetchFilters.get();
    return !filters || filters->IsPrefetchAllowed(url);
}

bool CEnginePrefetchContext::BlocksAds(const std::string& pageHost, const std::string& client) const {
    CAdSites* ads = m_parts.adSites.get();
    CProxies* proxies = m_parts.proxies.get();
    if (!ads || ads->IsEmpty() || !proxies) return false;
    // The rule the prefetcher's requests meet: the first running HTTP service's, for the user.
    CClientConnectionList* clients = m_parts.clients.get();
    std::string user = clients ? clients->GetUserName(client) : std::string();
    CFilterSiteRules* rules = m_parts.filterSiteRules.get();
    bool found = false, blocks = false;
    proxies->ForEach([&](CProxy& proxy) {
        // ForEach goes on after a match, so found makes the later visits return at once. The first
        // running HTTP proxy decides, even if its rule lets ads through.
        if (found || !proxy.m_running || !proxy.IsKindOf(RUNTIME_CLASS(CWWWProxy))) return;
        found = true;
        const CFilterSite& defaults = static_cast<CWWWProxy&>(proxy).m_filterSites.m_default;
        // Without a rule collection the proxy's own defaults are combined with no site rule.
        ContentRule rule = rules ? rules->Effective(pageHost, defaults, user)
                                 : ContentRule::Combine(nullptr, defaults, user);
        blocks = rule.ads;
    });
    return blocks;
}

bool CEnginePrefetchContext::IsAd(const std::string& pageHost, const std::string& linkHost,
                                  const std::string& url) const {
    CAdSites* ads = m_parts.adSites.get();
    if (!ads) return false;
    // Holding the view keeps one state of the list alive for both lookups.
    std::shared_ptr<const CAdSitesView> view = ads->View();
    size_t start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    size_t slash = url.find('/', start);
    std::string_view path =
        slash == std::string::npos ? std::string_view() : std::string_view(url).substr(slash);
    // As the page scanner asks: the link's own host with its path, then the whole link on the page.
    return view->IsAd("://" + linkHost, path) || view->IsAd("://" + pageHost, url);
}

std::optional<std::string> CEnginePrefetchContext::ClientServer(const std::string& client) const {
    CClientConnectionList* clients = m_parts.clients.get();
    // An empty optional means an unknown client, which differs from a known one whose server is an
    // empty string.
    if (!clients || !clients->IsKnown(client)) return std::nullopt;
    return clients->GetCurrentServer(client);
}

void CEnginePrefetchContext::SetClientServer(const std::string& client, const std::string& server) {
    if (CClientConnectionList* clients = m_parts.clients.get()) clients->SetCurrentServer(client, server);
}

std::string CEnginePrefetchContext::AddressOf(const std::string& host) const {
    uint32_t dotted = 0;
    // A dotted address is its own answer and needs no lookup. Without a DNS cache a host name
    // gives an empty string.
    if (ParseDottedAddress(host, dotted)) return host;
    std::string address;
    if (CDnsCache* dns = m_parts.dnsCache.get()) dns->LookupHost(host, &address, nullptr, "");
    return address;
}

// Refused whenever the cache has no disk room; otherwise the site rules (and, for caching, the
// host's mark in the DNS cache) decide.
bool CEnginePrefetchContext::IsCacheRefused(const std::string& host) const {
    if (m_parts.settings->Get<HttpCacheSettings>().diskSize <= 0) return true;
    if (CSites* sites = m_parts.sites.get(); sites && !sites->IsCacheAllowed(host)) return true;
    CDnsCache* dns = m_parts.dnsCache.get();
    return dns && dns->IsHostFlagged(host);
}

// Unlike IsCacheRefused, this does not look at the host's mark in the DNS cache.
bool CEnginePrefetchContext::IsPrefetchRefused(const std::string& host) const {
    if (m_parts.settings->Get<HttpCacheSettings>().diskSize <= 0) return true;
    CSites* sites = m_parts.sites.get();
    return sites && !sites->IsPrefetchAllowed(host);
}

bool CEnginePrefetchContext::IsCached(const std::string& url) const {
    CHttpCache* cache = m_parts.http.Cache();
    if (!cache) return false;
    size_t start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    std::string authority = url.substr(start, url.find('/', start) - start);
    CHttpHeader request("GET " + url + " HTTP/1.0\r\nHost: " + authority + "\r\n\r\n");
    int current = 0;
    // The cache is asked with a minimal GET request, and only the result 1 counts as cached.
    return cache->ServeRequest(request, 0, nullptr, current) == 1;
}

void CEnginePrefetchContext::ReportTask(uint32_t task, const std::string& text, int32_t code) {
    m_parts.reportTask(task, text, code);
}

CPrefetchPeers& CEnginePrefetchContext::Peers() {
    return m_parts.http.PrefetchPeers();
}
