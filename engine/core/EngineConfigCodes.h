// The engine's side of the configuration server: the hooks it gives the server, and the request
// codes of the engine's settings and collections. A collection's handlers reach it through the
// application each time, so a collection made later than the server, or already gone, is simply
// found or not; a collection that pushes to the server is linked to it here and unlinked before the
// server goes.
#pragma once

#include "engine/core/ConfigListenSocket.h"

class CEngineApp;

class CEngineConfigCodes {
  public:
    static ConfigServerHooks MakeHooks(CEngineApp& app);
    // Registers every code the engine serves and links the collections' pushes to the server.
    static void Register(CEngineApp& app, CConfigListenSocket& server);
    // Before the server is deleted: no collection pushes to it any more.
    static void Unlink(CEngineApp& app);
};
