// The engine as its prefetcher sees it: the "HTTP Prefetch" values, the first running HTTP proxy,
// the idle test, the filters and site lists, the cache and the scheduler's task results.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/prefetch/PrefetchContext.h"

class CAdSites;
class CClientConnectionList;
class CDnsCache;
class CEngineAccounting;
class CEngineServiceSettings;
class CEngineSettings;
class CFilterSiteRules;
class CFilters;
class CHttpServices;
class CProxies;
class CSites;

class CEnginePrefetchContext final : public IPrefetchContext {
  public:
    // The engine's own slots, which it fills on start and empties on stop.
    struct Parts {
        const std::unique_ptr<CEngineSettings>& settings;
        // Made after the prefetcher: its own type, no conversion before it exists.
        const CEngineServiceSettings& serviceSettings;
        CEngineAccounting& accounting;
        const std::unique_ptr<CProxies>& proxies;
        const std::unique_ptr<CClientConnectionList>& clients;
        const std::unique_ptr<CFilters>& prefetchFilters;
        const std::unique_ptr<CAdSites>& adSites;
        const std::unique_ptr<CFilterSiteRules>& filterSiteRules;
        const std::unique_ptr<CSites>& sites;
        const std::unique_ptr<CDnsCache>& dnsCache;
        CHttpServices& http;
        // A scheduled task's result.
        std::function<void(uint32_t task, const std::string& text, int32_t code)> reportTask;
    };

    explicit CEnginePrefetchContext(const Parts& parts) : m_parts(parts) {}

    PrefetchLimits Limits() const override;
    bool LoadTextOnly() const override;
    PrefetchProxy Proxy() const override;
    bool IsIdle() const override;
    bool IsAllowed(const std::string& url) const override;
    bool BlocksAds(const std::string& pageHost, const std::string& client) const override;
    bool IsAd(const std::string& pageHost, const std::string& linkHost,
              const std::string& url) const override;
    std::optional<std::string> ClientServer(const std::string& client) const override;
    void SetClientServer(const std::string& client, const std::string& server) override;
    std::string AddressOf(const std::string& host) const override;
    bool IsCacheRefused(const std::string& host) const override;
    bool IsPrefetchRefused(const std::string& host) const override;
    bool IsCached(const std::string& url) const override;
    void ReportTask(uint32_t task, const std::string& text, int32_t code) override;
    CPrefetchPeers& Peers() override;

  private:
    Parts m_parts;
};
