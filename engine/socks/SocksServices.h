// The SOCKS proxy service that this library serves.
#pragma once

class CProxyServiceFactory;

void RegisterSocksServices(CProxyServiceFactory& factory);
