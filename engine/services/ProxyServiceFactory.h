// How the engine runs service records: the runtime each record class gets, the IP-mask list class
// that records embed, and the addresses records carry in their images.
#pragma once

// Installs the engine's hooks for service records (ProxyRuntime.h); once, before records are made.
void InstallProxyEngineHooks();
