#include "engine/services/ProxySocket.h"

#include <sys/socket.h>

#include <cerrno>

#include "engine/services/ProxyConnection.h"
#include "engine/services/ProxyConnectionThread.h"

IMPLEMENT_DYNAMIC(CProxySocket, CDalvantoSocket)

namespace {
// Bulk moves per receive notice, so that the other direction's notices are not kept waiting.
constexpr int kRelayRounds = 16;
}  // namespace

CProxySocket* CProxySocket::GetPeer() const {
    return m_connection ? m_connection->PeerOf(this) : nullptr;
}

void CProxySocket::CloseAndDelete() {
    if (m_connection) m_connection->RequestClose();
}

void CProxySocket::OnClose(int error) {
    if (error != 0) {
        Abort(error);
        return;
    }
    OnEndOfStream();
}

void CProxySocket::OnSend(int error) {
    if (error != 0) {
        OnSendFailed(error);
        return;
    }
    FlushOutgoing();
}

BOOL CProxySocket::WantsMoreData() {
    CProxySocket* peer = GetPeer();
    if (peer && peer->HasPendingSend()) {
        StallReading();
        return FALSE;
    }
    return TRUE;
}

bool CProxySocket::HasPendingSend() const {
    return m_outgoing.Buffered() > 0 || GetQueuedBufferCount() > 0;
}

void CProxySocket::ResumeReading() {
    if (!m_readStalled || !IsOpen()) return;
    m_readStalled = false;
    OnReceive(0);
}

void CProxySocket::ReArmRead() {
    // A read of nothing tells the socket core that the socket was read.
    char none;
    Receive(&none, 0);
}

void CProxySocket::WaitWritable() {
    AsyncSelect(FD_ALL_EVENTS);
}

void CProxySocket::RelayTo(CProxySocket& to) {
    for (int round = 0; round < kRelayRounds; ++round) {
        if (to.HasPendingSend()) {
            to.FlushOutgoing();
            if (to.HasPendingSend()) {
                StallReading();
                return;
            }
        }
        long moved = to.m_outgoing.FillFrom(m_hSocket);
        if (moved > 0) {
            OnBytesReceived(static_cast<int>(moved));
            continue;
        }
        int err = errno;
        ReArmRead();
        if (moved == 0) {
            OnEndOfStream();
        } else if (err != EAGAIN) {
            Abort(SocketErrorFromErrno(err));
        }
        // What the last fill moved still goes out.
        if (to.HasPendingSend()) to.FlushOutgoing();
        return;
    }
    // Busy: the rest waits for a notice of its own, behind the others that came meanwhile.
    if (to.HasPendingSend()) to.FlushOutgoing();
    if (!to.HasPendingSend())
        PostNotice(FD_READ);
    else
        StallReading();
}

void CProxySocket::FlushOutgoing() {
    if (!IsOpen()) return;
    int sent = FlushSendQueue();
    if (sent > 0) BookSent(sent);
    if (GetQueuedBufferCount() > 0) return;  // FD_WRITE follows when room comes back
    if (m_outgoing.Buffered() > 0) {
        long moved = m_outgoing.DrainTo(m_hSocket);
        if (moved > 0) BookSent(static_cast<int>(moved));
        if (m_outgoing.Buffered() > 0) {
            if (moved >= 0 || errno == EAGAIN)
                WaitWritable();
            else
                Abort(SocketErrorFromErrno(errno));
            return;
        }
    }
    if (m_shutdownPending && !m_sendShutDown) {
        m_sendShutDown = true;
        CASocket::ShutDown(SHUT_WR);
    }
    if (CProxySocket* peer = GetPeer()) peer->ResumeReading();
}

void CProxySocket::ShutDownSendWhenDrained() {
    m_shutdownPending = true;
    if (IsOpen() && !HasPendingSend()) FlushOutgoing();
}

void CProxySocket::OnEndOfStream() {
    if (m_endSeen) return;
    m_endSeen = true;
    if (CProxySocket* peer = GetPeer()) peer->ShutDownSendWhenDrained();
}

void CProxySocket::Abort(int error) {
    if (m_aborted) return;
    m_aborted = true;
    ClearSendQueue();
    m_outgoing.Release();
    if (m_hSocket != INVALID_SOCKET) CASocket::ShutDown(SHUT_RDWR);
    if (m_connection) m_connection->SetEndDeadline();
}
