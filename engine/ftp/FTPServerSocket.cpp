#include "engine/ftp/FTPServerSocket.h"

#include "engine/ftp/FTPClientSocket.h"
#include "engine/services/ProxyConnection.h"

void CFTPServerSocket::OnConnect(int error) {
    auto* client = m_connection ? static_cast<CFTPClientSocket*>(m_connection->GetClientSocket()) : nullptr;
    if (error == 0 && client) SendAhead(client->TakeForServer());
    CProxyServerSocket::OnConnect(error);
    if (!client) return;
    if (IsConnected())
        client->OnServerConnect(0);
    else if (IsAborted())
        client->OnServerConnect(error != 0 ? error : WSAENOTCONN);
}

void CFTPServerSocket::OnReceiveData(char* data, int length) {
    auto* client = m_connection ? static_cast<CFTPClientSocket*>(m_connection->GetClientSocket()) : nullptr;
    if (!client) return;
    std::string out =
        m_filter.Pass(std::string_view(data, static_cast<size_t>(length)),
                      [client](const ftp::HostPort& server) { return client->OnPassiveReply(server); });
    if (!out.empty()) client->Send(out.data(), static_cast<int>(out.size()));
}
