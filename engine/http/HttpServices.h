// The HTTP proxy service that this library serves.
#pragma once

class CProxyServiceFactory;

void RegisterHttpServices(CProxyServiceFactory& factory);
