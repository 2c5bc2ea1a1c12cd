/*
 * Builds the parts of a UDP mapping: the listen socket that takes the senders' datagrams, and the
 * client and server socket of each sender's connection. Start turns down a mapping without a
 * remote host before the base class does anything. The caller owns what the Create methods return.
 */
#include "engine/services/UDPMapService.h"

#include "engine/services/UDPMapClientSocket.h"
#include "engine/services/UDPMapListenSocket.h"
#include "engine/services/UDPMapServerSocket.h"
#include "shared/records/MapProxy.h"

BOOL CUDPMapService::Start() {
    if (static_cast<CMapProxy&>(m_proxy).m_remoteHost.empty()) return FALSE;
    return CProxyService::Start();
}

std::unique_ptr<CProxyListenSocket> CUDPMapService::CreateListenSocket(const std::string& address,
                                                                       UINT port) {
    return std::make_unique<CUDPMapListenSocket>(*this, address, port);
}

std::unique_ptr<CProxyClientSocket> CUDPMapService::CreateClientSocket(CProxyConnection& connection) {
    return std::make_unique<CUDPMapClientSocket>(this, &connection);
}

std::unique_ptr<CProxyServerSocket> CUDPMapService::CreateServerSocket(CProxyConnection& connection) {
    return std::make_unique<CUDPMapServerSocket>(this, &connection);
}
