/*
 * Tells the client's side how the connect to the mail server ended and keeps the server's greeting
 * from the mail program. Until the greeting filter is done, reads go through the base class to
 * OnReceiveData and the filter; after that they are relayed directly.
 */
#include "engine/mail/POP3ServerSocket.h"

#include "engine/mail/POP3ClientSocket.h"
#include "engine/services/ProxyConnection.h"
#include "shared/records/ProxyStrings.h"

void CPOP3ServerSocket::OnConnect(int error) {
    auto* client = m_connection ? static_cast<CPOP3ClientSocket*>(m_connection->GetClientSocket()) : nullptr;
    CProxyServerSocket::OnConnect(error);
    // Tested again because the base class has handled the result in between.
    if (!m_connection || !client) return;
    if (IsConnected())
        client->OnServerConnected();
    else if (IsAborted())
        client->LogError(IDS_UNABLE_TO_CONNECT);
}

void CPOP3ServerSocket::OnReceive(int error) {
    if (m_greeting.IsDone())
        RelayToPeer();
    else
        CProxyServerSocket::OnReceive(error);
}

void CPOP3ServerSocket::OnReceiveData(char* data, int length) {
    std::string_view rest = m_greeting.Pass(std::string_view(data, static_cast<size_t>(length)));
    // Bytes behind the greeting's line end in the same read still go to the client; while the
    // greeting is being hidden, nothing is sent.
    if (!rest.empty() && m_connection)
        m_connection->SendToClient(rest.data(), static_cast<int>(rest.size()), true);
}
