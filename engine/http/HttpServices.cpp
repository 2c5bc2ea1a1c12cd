#include "engine/http/HttpServices.h"

#include "engine/http/WWWProxyService.h"
#include "engine/services/ProxyServiceFactory.h"
#include "shared/records/WWWProxy.h"

void RegisterHttpServices(CProxyServiceFactory& factory, IHttpCacheContext& cache) {
    factory.Register(RUNTIME_CLASS(CWWWProxy), [&cache](CProxy& proxy, const ServiceContext& context) {
        return std::make_unique<CWWWProxyService>(proxy, HttpServiceContext{context, cache});
    });
}
