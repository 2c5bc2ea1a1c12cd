#include "engine/http/HttpServices.h"

#include "engine/http/WWWProxyService.h"
#include "engine/services/ProxyServiceFactory.h"
#include "shared/WWWProxy.h"

namespace {

std::unique_ptr<CProxyRuntime> MakeWWWProxyService(CProxy& proxy, IServiceContext& context) {
    return std::make_unique<CWWWProxyService>(proxy, context);
}

}  // namespace

void RegisterHttpServices(CProxyServiceFactory& factory) {
    factory.Register(RUNTIME_CLASS(CWWWProxy), &MakeWWWProxyService);
}
