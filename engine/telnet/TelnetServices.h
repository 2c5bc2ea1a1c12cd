// The terminal services this library serves: the Telnet proxy.
#pragma once

class CProxyServiceFactory;

void RegisterTelnetServices(CProxyServiceFactory& factory);
