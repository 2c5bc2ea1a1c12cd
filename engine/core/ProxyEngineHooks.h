// How this engine runs service records: the runtime each record class gets from the service
// libraries' table, with the application as the services' context; the IP-mask list class that
// records embed; and the addresses records carry in their images.
#pragma once

// Installs the hooks (ProxyRuntime.h); once, before records are made.
void InstallProxyEngineHooks();
