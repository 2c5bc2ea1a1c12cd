/*
 * Creates the two control sockets of a proxied FTP connection, each tied to this service and that
 * connection; the caller owns them.
 */
#include "engine/ftp/FTPService.h"

#include "engine/ftp/FTPClientSocket.h"
#include "engine/ftp/FTPServerSocket.h"

std::unique_ptr<CProxyClientSocket> CFTPService::CreateClientSocket(CProxyConnection& connection) {
    return std::make_unique<CFTPClientSocket>(this, &connection);
}

std::unique_ptr<CProxyServerSocket> CFTPService::CreateServerSocket(CProxyConnection& connection) {
    return std::make_unique<CFTPServerSocket>(this, &connection);
}
