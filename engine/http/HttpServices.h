// The HTTP proxy services of the engine: how their runtimes are made, the table of their steps and
// the HTTP cache and shared fetches they share. The engine holds one for its whole life and opens the cache
// once its settings are in; a library above this one adds its steps to Steps() before services start.
#pragma once

#include <memory>

#include "engine/http/HttpSteps.h"
#include "engine/http/PrefetchPeers.h"
#include "engine/http/SharedFetchTable.h"

class CHttpCache;
class CProxyServiceFactory;
struct HttpCacheOptions;

class CHttpServices {
  public:
    CHttpServices();
    ~CHttpServices();
    CHttpServices(const CHttpServices&) = delete;
    CHttpServices& operator=(const CHttpServices&) = delete;

    // The HTTP proxy's records get services that use this object's steps and cache.
    void Register(CProxyServiceFactory& factory);
    CHttpSteps& Steps() { return m_steps; }
    const CHttpSteps& Steps() const { return m_steps; }

    // Loads the cache's index; Close stores it when it changed.
    void OpenCache(HttpCacheOptions options);
    void CloseCache();
    // Null while the cache is closed.
    CHttpCache* Cache() const { return m_cache.get(); }
    CSharedFetchTable& SharedFetches() { return m_sharedFetches; }
    // The prefetcher's own connections to the services.
    CPrefetchPeers& PrefetchPeers() { return m_prefetchPeers; }

  private:
    CHttpSteps m_steps;
    std::unique_ptr<CHttpCache> m_cache;
    CSharedFetchTable m_sharedFetches;
    CPrefetchPeers m_prefetchPeers;
};
