// The proxy services as the configuration protocol serves them: a record family per service class,
// the list of every service, the cancelling of an active request, and the services' own changes
// pushed to every program.
#pragma once

#include <memory>

class CConfigCodeTable;
class CConfigListenSocket;
class CProxies;

class CProxyConfigCodes {
  public:
    // The handlers find the collection in the engine's slot each time; `proxies` outlives them.
    static void Register(const std::unique_ptr<CProxies>& proxies, CConfigCodeTable& codes);
    static void Link(CProxies* proxies, CConfigListenSocket& server);
    static void Unlink(CProxies* proxies);
};
