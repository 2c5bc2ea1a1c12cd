// The proxy services as the configuration protocol serves them: a record family per service class,
// the list of every service, the cancelling of an active request, and the services' own changes
// pushed to every program.
#pragma once

class CConfigCodeTable;
class CConfigListenSocket;
class CEngineApp;

class CProxyConfigCodes {
  public:
    static void Register(CEngineApp& app, CConfigCodeTable& codes);
    static void Link(CEngineApp& app, CConfigListenSocket& server);
    static void Unlink(CEngineApp& app);
};
