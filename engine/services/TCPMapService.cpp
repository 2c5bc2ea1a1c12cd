/*
 * Makes the client and server socket of a mapping's connection; each is given the service and its
 * connection, and the caller owns it.
 */
#include "engine/services/TCPMapService.h"

#include "engine/services/TCPMapClientSocket.h"
#include "engine/services/TCPMapServerSocket.h"

std::unique_ptr<CProxyClientSocket> CTCPMapService::CreateClientSocket(CProxyConnection& connection) {
    return std::make_unique<CTCPMapClientSocket>(this, &connection);
}

std::unique_ptr<CProxyServerSocket> CTCPMapService::CreateServerSocket(CProxyConnection& connection) {
    return std::make_unique<CTCPMapServerSocket>(this, &connection);
}
