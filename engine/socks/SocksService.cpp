/*
 * Makes the two ends of a SOCKS connection, each built with this service and the connection it
 * belongs to.
 */
#include "engine/socks/SocksService.h"

#include "engine/socks/SocksClientSocket.h"
#include "engine/socks/SocksServerSocket.h"

std::unique_ptr<CProxyClientSocket> CSocksService::CreateClientSocket(CProxyConnection& connection) {
    return std::make_unique<CSocksClientSocket>(this, &connection);
}

std::unique_ptr<CProxyServerSocket> CSocksService::CreateServerSocket(CProxyConnection& connection) {
    return std::make_unique<CSocksServerSocket>(this, &connection);
}
