#include "engine/core/EnginePrefetchContext.h"

#include "engine/core/EngineApp.h"
#include "engine/core/EngineIdle.h"
#include "engine/core/EngineSettings.h"
#include "engine/core/Proxies.h"
#include "engine/http/HttpCache.h"
#include "engine/rules/Filters.h"
#include "shared/records/HttpHeader.h"
#include "shared/records/Proxy.h"

PrefetchLimits CEnginePrefetchContext::Limits() const {
    CEngineSettings& settings = m_app.Settings();
    const PrefetchSettings& prefetch = settings.Get<PrefetchSettings>();
    PrefetchLimits limits;
    limits.maxThreads = prefetch.maxThreads;
    limits.maxSocketsPerThread = prefetch.maxSocketsPerThread;
    limits.precacheDepth = prefetch.precacheDepth;
    limits.loadTextOnly = settings.LoadTextOnly();
    limits.off = settings.Get<HttpCacheSettings>().diskSize <= 0;
    return limits;
}

PrefetchProxy CEnginePrefetchContext::Proxy() const {
    PrefetchProxy proxy;
    int32_t bindMode = 0, port = 0;
    std::string address;
    CProxies* proxies = m_app.Proxies();
    if (!proxies || !proxies->GetWWWProxyAddress(bindMode, address, port)) return proxy;
    if (bindMode == CProxy::kBindEngineAddress) address = m_app.GetServiceSettings().acceptIp;
    if (!address.empty() && address != "0.0.0.0") proxy.address = address;
    proxy.port = port > 0 && port <= 65535 ? static_cast<UINT>(port) : 0;
    return proxy;
}

bool CEnginePrefetchContext::IsIdle() const {
    return IsEngineIdle();
}

bool CEnginePrefetchContext::IsAllowed(const std::string& url) const {
    CFilters* filters = m_app.PrefetchFilters();
    return !filters || filters->IsPrefetchAllowed(url);
}

bool CEnginePrefetchContext::IsAd(const std::string&, const std::string&) const {
    return false;
}

bool CEnginePrefetchContext::IsCacheRefused(const std::string& host) const {
    return m_app.IsCacheRefused(host);
}

bool CEnginePrefetchContext::IsPrefetchRefused(const std::string& host) const {
    return m_app.IsPrefetchRefused(host);
}

bool CEnginePrefetchContext::IsCached(const std::string& url) const {
    CHttpCache* cache = m_app.HttpCache();
    if (!cache) return false;
    size_t start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    std::string authority = url.substr(start, url.find('/', start) - start);
    CHttpHeader request("GET " + url + " HTTP/1.0\r\nHost: " + authority + "\r\n\r\n");
    int current = 0;
    return cache->ServeRequest(request, 0, nullptr, current) == 1;
}

void CEnginePrefetchContext::ReportTask(uint32_t task, const std::string& text, int32_t code) {
    m_app.SetSchedulerResult(task, text, code);
}

CPrefetchPeers& CEnginePrefetchContext::Peers() {
    return m_app.HttpServices().PrefetchPeers();
}
