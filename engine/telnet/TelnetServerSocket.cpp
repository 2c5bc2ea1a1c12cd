/*
 * Lets the base class handle the connect result first, then tells the user's side if the server is
 * connected or aborted; otherwise it reports nothing.
 */
#include "engine/telnet/TelnetServerSocket.h"

#include "engine/services/ProxyConnection.h"
#include "engine/telnet/TelnetClientSocket.h"

void CTelnetServerSocket::OnConnect(int error) {
    auto* client =
        m_connection ? static_cast<CTelnetClientSocket*>(m_connection->GetClientSocket()) : nullptr;
    CProxyServerSocket::OnConnect(error);
    if (!m_connection || !client) return;
    if (IsConnected())
        client->OnServerConnected(GetServerHost());
    else if (IsAborted())
        client->ConnectFailed();
}
