// The port mappings this library serves: single TCP and UDP ports and runs of them.
#pragma once

class CProxyServiceFactory;

void RegisterMappingServices(CProxyServiceFactory& factory);
