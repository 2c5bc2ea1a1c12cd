/*
 * Joins two data sockets into one relay: one end connects out, the other is taken from the
 * listener, which goes on only with the expected peer. m_taker is the socket still waiting for
 * that accept and is cleared once it is taken. CheckDone closes the channel when both ends are
 * done, and OnSideAborted takes the other end down when one fails.
 */
#include "engine/ftp/FTPDataChannel.h"

#include "shared/socketcore/SocketErrors.h"
#include "shared/socketcore/SocketHooks.h"

CFTPDataChannel::CFTPDataChannel(CProxyService& service, CProxyConnection& connection)
    : m_client(std::make_unique<CFTPDataSocket>(&service, &connection, *this, CFTPDataSocket::Side::client)),
      m_server(std::make_unique<CFTPDataSocket>(&service, &connection, *this, CFTPDataSocket::Side::server)) {
}

CFTPDataChannel::~CFTPDataChannel() {
    // The ends no longer reach this channel while they go.
    m_listener.reset();
    for (auto* socket : {m_client.get(), m_server.get()}) {
        socket->DetachConnection();
        socket->Close();
    }
}

UINT CFTPDataChannel::OpenPassive(const std::string& serverAddress, UINT serverPort,
                                  const std::string& listenAddress, const std::string& clientAddress) {
    if (!m_server->ConnectTo(serverAddress, serverPort)) return 0;
    return Listen(listenAddress, *m_client, clientAddress);
}

UINT CFTPDataChannel::OpenActive(const std::string& clientAddress, UINT clientPort,
                                 const std::string& listenAddress, const std::string& serverAddress,
                                 int& error) {
    if (!m_client->ConnectTo(clientAddress, clientPort)) {
        error = WSAGetLastError();
        return 0;
    }
    // Set in advance for a failing Listen, which returns only port 0 and no error code.
    error = WSAEADDRNOTAVAIL;
    return Listen(listenAddress, *m_server, serverAddress);
}

UINT CFTPDataChannel::Listen(const std::string& address, CFTPDataSocket& taker, const std::string& expected) {
    m_listener = std::make_unique<CFTPDataListenSocket>(*this);
    UINT port = m_listener->Open(address);
    if (port == 0) {
        // The other end's connect has already started by now, so it must be closed too.
        CloseAll();
        return 0;
    }
    m_taker = &taker;
    m_expectedPeer = expected;
    return port;
}

CFTPDataSocket* CFTPDataChannel::PeerOf(const CFTPDataSocket* socket) const {
    if (socket == m_client.get()) return m_server.get();
    if (socket == m_server.get()) return m_client.get();
    return nullptr;
}

void CFTPDataChannel::OnAccept(CFTPDataListenSocket& listener) {
    if (!m_taker || m_taker->IsAborted()) return;
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (!listener.Accept(*m_taker, reinterpret_cast<sockaddr*>(&peer), &length)) return;
    if (IPv4Text(peer.sin_addr) != m_expectedPeer || !m_taker->HoldDescriptor()) {
        // Not the peer the command named, or only the descriptors' reserve is left: it gets
        // nothing, and the listener waits on.
        m_taker->Close();
        return;
    }
    CFTPDataSocket* taker = m_taker;
    // Cleared before CheckDone, which treats a set m_taker as an end not begun; the local copy
    // keeps the socket for OnAccepted.
    m_taker = nullptr;
    m_listener->Close();
    taker->OnAccepted();
    CheckDone();
}

// The listener closes as well, so no peer can join half a relay; ends already aborted are skipped,
// so that Abort is not repeated on them.
void CFTPDataChannel::OnSideAborted() {
    m_taker = nullptr;
    if (m_listener) m_listener->Close();
    for (auto* socket : {m_client.get(), m_server.get()})
        if (!socket->IsAborted()) socket->Abort(WSAECONNRESET);
}

void CFTPDataChannel::CheckDone() {
    // An end still waited for by the listener has not begun.
    if (m_taker && !m_taker->IsAborted()) return;
    if (m_client->IsDone() && m_server->IsDone()) CloseAll();
}

void CFTPDataChannel::CloseAll() {
    m_taker = nullptr;
    if (m_listener) m_listener->Close();
    m_client->Close();
    m_server->Close();
}
