/*
 * Creates the two sockets of a sender's connection in their DNS forms, both tied to this service
 * and that connection.
 */
#include "engine/dns/DNSService.h"

#include "engine/dns/DNSClientSocket.h"
#include "engine/dns/DNSServerSocket.h"

std::unique_ptr<CProxyClientSocket> CDNSService::CreateClientSocket(CProxyConnection& connection) {
    return std::make_unique<CDNSClientSocket>(this, &connection);
}

std::unique_ptr<CProxyServerSocket> CDNSService::CreateServerSocket(CProxyConnection& connection) {
    return std::make_unique<CDNSServerSocket>(this, &connection);
}
