/*
 * Ties the CDHCPProxy record class to CDHCPService as the runtime the factory registers.
 */
#include "engine/dhcp/DHCPServices.h"

#include "engine/dhcp/DHCPService.h"
#include "engine/services/ProxyServiceFactory.h"
#include "shared/records/DHCPProxy.h"

void RegisterDhcpServices(CProxyServiceFactory& factory) {
    factory.Register<CDHCPService>(RUNTIME_CLASS(CDHCPProxy));
}
