/*
 * Registers the Telnet service class with the factory under the runtime class of its record.
 */
#include "engine/telnet/TelnetServices.h"

#include "engine/services/ProxyServiceFactory.h"
#include "engine/telnet/TelnetService.h"
#include "shared/records/TelnetProxy.h"

void RegisterTelnetServices(CProxyServiceFactory& factory) {
    factory.Register<CTelnetService>(RUNTIME_CLASS(CTelnetProxy));
}
