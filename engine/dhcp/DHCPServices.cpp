#include "engine/dhcp/DHCPServices.h"

#include "engine/dhcp/DHCPService.h"
#include "engine/services/ProxyServiceFactory.h"
#include "shared/DHCPProxy.h"

namespace {

std::unique_ptr<CProxyRuntime> MakeDhcpService(CProxy& proxy, IServiceContext& context) {
    return std::make_unique<CDHCPService>(proxy, context);
}

}  // namespace

void RegisterDhcpServices(CProxyServiceFactory& factory) {
    factory.Register(RUNTIME_CLASS(CDHCPProxy), &MakeDhcpService);
}
