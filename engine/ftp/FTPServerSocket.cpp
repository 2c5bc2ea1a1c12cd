/*
 * Runs the control connection to the FTP server. On a good connect it hands over what the client
 * side gathered meanwhile, then tells that side the outcome, with TLS only after the handshake.
 * After a login over TLS it asks for protected data connections itself and keeps the answers from
 * the client. Other replies pass the filter, which lets the client side answer for a passive
 * address.
 */
#include "engine/ftp/FTPServerSocket.h"

#include <cstring>

#include "engine/ftp/FTPClientSocket.h"
#include "engine/services/ProxyConnection.h"
#include "engine/services/ProxyService.h"
#include "engine/services/SslSession.h"

namespace {
constexpr const char* kProtectData = "PBSZ 0\r\nPROT P\r\n";
}  // namespace

void CFTPServerSocket::OnConnect(int error) {
    auto* client = m_connection ? static_cast<CFTPClientSocket*>(m_connection->GetClientSocket()) : nullptr;
    // It waits, as bytes sent during a connect do, until the side is connected (with TLS, until
    // its handshake is done).
    if (error == 0 && client)
        if (std::string pending = client->TakeForServer(); !pending.empty())
            Send(pending.data(), static_cast<int>(pending.size()));
    CProxyServerSocket::OnConnect(error);
    // A handshake that runs tells its end to OnTlsReady.
    if (!IsTlsHandshaking()) TellClient(error);
}

void CFTPServerSocket::OnTlsReady(int result) {
    CProxyServerSocket::OnTlsReady(result);
    if (result == CSslSession::kDone) m_filter.WatchLogin([this] { ProtectData(); });
    TellClient(result == CSslSession::kDone ? 0 : WSAECONNREFUSED);
}

void CFTPServerSocket::TellClient(int error) {
    auto* client = m_connection ? static_cast<CFTPClientSocket*>(m_connection->GetClientSocket()) : nullptr;
    if (!client) return;
    // Nothing is told while the socket is neither connected nor aborted. An abort without an error
    // code is passed on as WSAENOTCONN, since 0 stands for success.
    if (IsConnected())
        client->OnServerConnect(0);
    else if (IsAborted())
        client->OnServerConnect(error != 0 ? error : WSAENOTCONN);
}

bool CFTPServerSocket::StartsTlsOnConnect() const {
    return m_service && m_service->Proxy().m_sslToServers;
}

void CFTPServerSocket::ProtectData() {
    m_protectAnswers = 0;
    // A refusal of either leaves the data connections plain.
    m_filter.HideReplies(2, [this](const std::string& line) {
        // The second answer, the one to PROT P, decides: "200 OK" turns protection on, "536 No"
        // leaves it off.
        if (++m_protectAnswers == 2) m_dataProtected = !line.empty() && line[0] == '2';
    });
    // Sent after HideReplies, so that the filter already expects both answers when they arrive.
    Send(kProtectData, static_cast<int>(strlen(kProtectData)));
}

void CFTPServerSocket::OnReceiveData(char* data, int length) {
    auto* client = m_connection ? static_cast<CFTPClientSocket*>(m_connection->GetClientSocket()) : nullptr;
    if (!client) return;
    std::string out =
        m_filter.Pass(std::string_view(data, static_cast<size_t>(length)),
                      [client](const ftp::HostPort& server) { return client->OnPassiveReply(server); });
    if (!out.empty()) client->Send(out.data(), static_cast<int>(out.size()));
}
