// Registers the DHCP server's runtime with the service factory.
#pragma once

class CProxyServiceFactory;

void RegisterDhcpServices(CProxyServiceFactory& factory);
