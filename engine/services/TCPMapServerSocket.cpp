/*
 * Relays the remote host's bytes to the client; the mapping's record decides about TLS.
 */
#include "engine/services/TCPMapServerSocket.h"

#include "engine/services/ProxyService.h"

void CTCPMapServerSocket::OnReceive(int error) {
    RelayToPeer();
}

bool CTCPMapServerSocket::StartsTlsOnConnect() const {
    return m_service && m_service->Proxy().m_sslToServers;
}
