// The engine as its prefetcher sees it: the "HTTP Prefetch" values, the first running HTTP proxy,
// the idle test, the filters and site lists, the cache and the scheduler's task results.
#pragma once

#include "engine/prefetch/PrefetchContext.h"

class CEngineApp;

class CEnginePrefetchContext final : public IPrefetchContext {
  public:
    explicit CEnginePrefetchContext(CEngineApp& app) : m_app(app) {}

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
    CEngineApp& m_app;
};
