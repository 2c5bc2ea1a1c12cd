/*
 * Creates the two sockets of a POP3 connection, each tied to this service and the given
 * connection; the caller owns them.
 */
#include "engine/mail/POP3Service.h"

#include "engine/mail/POP3ClientSocket.h"
#include "engine/mail/POP3ServerSocket.h"

std::unique_ptr<CProxyClientSocket> CPOP3Service::CreateClientSocket(CProxyConnection& connection) {
    return std::make_unique<CPOP3ClientSocket>(this, &connection);
}

std::unique_ptr<CProxyServerSocket> CPOP3Service::CreateServerSocket(CProxyConnection& connection) {
    return std::make_unique<CPOP3ServerSocket>(this, &connection);
}
