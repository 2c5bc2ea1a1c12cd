// How this engine runs service records: the runtime each record class gets from the service
// libraries' table, with the application's services' context; the IP-mask list class that records
// embed; and the addresses records carry in their images.
#pragma once

#include <functional>

#include "engine/services/ServiceContext.h"

class CHttpServices;
class CMachineIdentity;

// What the hooks reach; the application's, it outlives every record.
struct ProxyEngineParts {
    CHttpServices& http;
    std::function<ServiceContext()> context;
    const CMachineIdentity& machine;
};

// Installs the hooks (ProxyRuntime.h) over the parts; before records are made.
void InstallProxyEngineHooks(const ProxyEngineParts& parts);
