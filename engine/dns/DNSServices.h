// Registers the DNS proxy's runtime with the service factory.
#pragma once

class CProxyServiceFactory;

void RegisterDnsServices(CProxyServiceFactory& factory);
