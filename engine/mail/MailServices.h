// The mail services this library serves: the POP3 proxy.
#pragma once

class CProxyServiceFactory;

void RegisterMailServices(CProxyServiceFactory& factory);
