/*
 * Ties the CSocksProxy record class to CSocksService in the factory it is given.
 */
#include "engine/socks/SocksServices.h"

#include "engine/services/ProxyServiceFactory.h"
#include "engine/socks/SocksService.h"
#include "shared/records/SocksProxy.h"

void RegisterSocksServices(CProxyServiceFactory& factory) {
    factory.Register<CSocksService>(RUNTIME_CLASS(CSocksProxy));
}
