#include "engine/dns/DNSServices.h"

#include "engine/dns/DNSService.h"
#include "engine/services/ProxyServiceFactory.h"
#include "shared/DNSProxy.h"

namespace {

std::unique_ptr<CProxyRuntime> MakeDnsService(CProxy& proxy, IServiceContext& context) {
    return std::make_unique<CDNSService>(proxy, context);
}

}  // namespace

void RegisterDnsServices(CProxyServiceFactory& factory) {
    factory.Register(RUNTIME_CLASS(CDNSProxy), &MakeDnsService);
}
