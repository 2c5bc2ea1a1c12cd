/*
 * Makes both sockets of a Telnet connection; the server side relies on this pairing when it casts
 * its connection's client socket to CTelnetClientSocket.
 */
#include "engine/telnet/TelnetService.h"

#include "engine/telnet/TelnetClientSocket.h"
#include "engine/telnet/TelnetServerSocket.h"

std::unique_ptr<CProxyClientSocket> CTelnetService::CreateClientSocket(CProxyConnection& connection) {
    return std::make_unique<CTelnetClientSocket>(this, &connection);
}

std::unique_ptr<CProxyServerSocket> CTelnetService::CreateServerSocket(CProxyConnection& connection) {
    return std::make_unique<CTelnetServerSocket>(this, &connection);
}
