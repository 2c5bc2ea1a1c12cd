#include "engine/telnet/TelnetServices.h"

#include "engine/services/ProxyServiceFactory.h"
#include "engine/telnet/TelnetService.h"
#include "shared/TelnetProxy.h"

namespace {
std::unique_ptr<CProxyRuntime> MakeTelnet(CProxy& proxy, IServiceContext& context) {
    return std::make_unique<CTelnetService>(proxy, context);
}
}  // namespace

void RegisterTelnetServices(CProxyServiceFactory& factory) {
    factory.Register(RUNTIME_CLASS(CTelnetProxy), &MakeTelnet);
}
