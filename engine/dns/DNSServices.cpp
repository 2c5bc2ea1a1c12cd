/*
 * Ties the CDNSProxy record class to CDNSService as the runtime the factory registers.
 */
#include "engine/dns/DNSServices.h"

#include "engine/dns/DNSService.h"
#include "engine/services/ProxyServiceFactory.h"
#include "shared/records/DNSProxy.h"

void RegisterDnsServices(CProxyServiceFactory& factory) {
    factory.Register<CDNSService>(RUNTIME_CLASS(CDNSProxy));
}
