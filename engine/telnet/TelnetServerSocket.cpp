#include "engine/telnet/TelnetServerSocket.h"

#include "engine/services/ProxyConnection.h"
#include "engine/telnet/TelnetClientSocket.h"

void CTelnetServerSocket::OnConnect(int error) {
    CProxyServerSocket::OnConnect(error);
    if (!m_connection) return;
    auto* client = static_cast<CTelnetClientSocket*>(m_connection->GetClientSocket());
    if (!client) return;
    if (IsConnected())
        client->OnServerConnected(GetServerHost());
    else if (IsAborted())
        client->ConnectFailed();
}
