#include "engine/http/HttpServices.h"

#include "engine/http/WWWProxyService.h"
#include "engine/services/ProxyServiceFactory.h"
#include "shared/records/WWWProxy.h"

namespace {

// The engine that registers the HTTP proxy hands every service a context that answers its questions too.
std::unique_ptr<CProxyRuntime> MakeWWWProxyService(CProxy& proxy, IServiceContext& context) {
    return std::make_unique<CWWWProxyService>(proxy, dynamic_cast<IHttpServiceContext&>(context));
}

}  // namespace

void RegisterHttpServices(CProxyServiceFactory& factory) {
    factory.Register(RUNTIME_CLASS(CWWWProxy), &MakeWWWProxyService);
}
