/*
 * Takes a mapping's client from its accept to the start of relaying. OnConnect admits it and fills
 * in the connection's record; then either a TLS handshake runs and OnTlsReady goes on, or the
 * server connect starts at once. Both ways meet in ConnectServerSoon, which may wait for a name
 * lookup that OnNameResolved ends, and lead to ConnectServer.
 */
#include "engine/services/TCPMapClientSocket.h"

#include <string>

#include "engine/services/ProxyConnection.h"
#include "engine/services/ProxyServerSocket.h"
#include "engine/services/ProxyService.h"
#include "shared/records/MapProxy.h"
#include "shared/records/ProxyStrings.h"
#include "shared/socketcore/SocketErrors.h"

void CTCPMapClientSocket::OnConnect(int error) {
    if (!Admit(error, TRUE)) return;
    auto& map = static_cast<CMapProxy&>(m_service->Proxy());
    CHttpHeader& record = m_connection->GetHeader();
    record.m_method = LoadProxyString(map.m_sslToClients ? IDS_NEGOTIATING : IDS_MAPPING);
    record.m_scheme = LoadProxyString(IDS_TCP_MAPPING_SCHEME);
    // Host and port in one text: host "db" with port 5432 shows as "db:5432".
    record.m_host = {1, map.m_remoteHost + ":" + std::to_string(map.m_remotePort)};
    record.m_builtFromText = 1;
    record.m_cacheValues[2] = 1;
    record.m_clientAddress = GetPeerAddress();
    record.m_cacheValues[4] = map.m_sslToServers;
    record.m_cacheValues[5] = map.m_sslToClients;
    m_connection->OnConnectionOpened();
    if (map.m_sslToClients) {
        // The server is connected once the client's handshake succeeded.
        if (StartTls(true) == CSslSession::kSetupFailed) Abort(WSAECONNREFUSED);
        return;
    }
    ConnectServerSoon();
}

void CTCPMapClientSocket::OnTlsReady(int result) {
    // Only a successful handshake goes on to the server; service and connection are tested here
    // because ConnectServerSoon uses both unchecked.
    if (result == CSslSession::kDone && m_service && m_connection) ConnectServerSoon();
}

void CTCPMapClientSocket::ConnectServerSoon() {
    auto& map = static_cast<CMapProxy&>(m_service->Proxy());
    CHttpHeader& record = m_connection->GetHeader();
    record.m_method = LoadProxyString(IDS_CONNECTING);
    m_connection->UpdateActiveConnection();
    // A remote host given by name is resolved off the loop first; the client's bytes wait in the
    // kernel meanwhile.
    if (!HoldForName(map.m_remoteHost)) ConnectServer();
}

void CTCPMapClientSocket::OnNameResolved() {
    if (ReleaseNameHold()) ConnectServer();
}

void CTCPMapClientSocket::ConnectServer() {
    // Tested again, since a name lookup may lie between ConnectServerSoon and this call.
    if (!m_service || !m_connection) return;
    auto& map = static_cast<CMapProxy&>(m_service->Proxy());
    CHttpHeader& record = m_connection->GetHeader();
    CProxyServerSocket* server = m_connection->GetServerSocket();
    if (!map.m_remoteHost.empty() && server &&
        server->Connect(map.m_remoteHost.c_str(), static_cast<UINT>(map.m_remotePort))) {
        record.m_method = LoadProxyString(IDS_MAPPING);
        m_connection->UpdateActiveConnection();
        return;
    }
    // Reached with an empty remote host, without a server side or when Connect returns false; each
    // ends the client with WSAEHOSTUNREACH.
    LogError(IDS_UNABLE_TO_CONNECT);
    Abort(WSAEHOSTUNREACH);
}

void CTCPMapClientSocket::OnReceive(int error) {
    RelayToPeer();
}
