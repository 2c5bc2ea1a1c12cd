/*
 * Registers a maker that captures this object and hands it to each new HTTP proxy runtime, so this
 * object must outlive the factory's use of it. The cache exists between OpenCache and CloseCache
 * and is null otherwise.
 */
#include "engine/http/HttpServices.h"

#include "engine/http/HttpCache.h"
#include "engine/http/WWWProxyService.h"
#include "engine/services/ProxyServiceFactory.h"
#include "shared/records/WWWProxy.h"

CHttpServices::CHttpServices() : m_steps(CHttpSteps::Standard()) {}

CHttpServices::~CHttpServices() = default;

void CHttpServices::Register(CProxyServiceFactory& factory) {
    factory.Register(RUNTIME_CLASS(CWWWProxy), [this](CProxy& proxy, const ServiceContext& context) {
        return std::unique_ptr<CProxyRuntime>(std::make_unique<CWWWProxyService>(proxy, context, *this));
    });
}

void CHttpServices::OpenCache(HttpCacheOptions options) {
    m_cache = std::make_unique<CHttpCache>(std::move(options));
}

void CHttpServices::CloseCache() {
    m_cache.reset();
}
