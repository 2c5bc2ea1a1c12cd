#include "engine/socks/SocksServices.h"

#include "engine/services/ProxyServiceFactory.h"
#include "engine/socks/SocksService.h"
#include "shared/SocksProxy.h"

namespace {
std::unique_ptr<CProxyRuntime> MakeSocksService(CProxy& proxy, IServiceContext& context) {
    return std::make_unique<CSocksService>(proxy, context);
}
}  // namespace

void RegisterSocksServices(CProxyServiceFactory& factory) {
    factory.Register(RUNTIME_CLASS(CSocksProxy), &MakeSocksService);
}
