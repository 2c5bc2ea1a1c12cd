#include "engine/services/ProxySocket.h"

#include <sys/socket.h>

#include <cerrno>

#include "engine/services/ProxyConnection.h"
#include "engine/services/ProxyConnectionThread.h"

IMPLEMENT_DYNAMIC(CProxySocket, CDalvantoSocket)

namespace {
// Bulk moves per receive notice, so that the other direction's notices are not kept waiting.
constexpr int kRelayRounds = 64;
// What a direction's first read may take by copy: a short exchange then needs no pipe, which costs
// four system calls to make and close.
constexpr size_t kCopyFirst = 16384;
constexpr int kCopyRounds = 4;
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

void CProxySocket::RelayTo(CProxySocket& to) {
    // Bytes that the copying path queued go first.
    if (to.GetQueuedBufferCount() > 0) {
        to.FlushOutgoing();
        if (to.GetQueuedBufferCount() > 0) {
            StallReading();
            return;
        }
    }
    if (!to.m_outgoing.IsOpen() && !CopyFirstTo(to)) return;
    // Filling and draining in turns while either moves something, so that the pipe is topped up
    // while the other side takes what it holds.
    bool sourceDry = false, sourceEnded = false;
    for (int round = 0; round < kRelayRounds; ++round) {
        bool progress = false;
        if (!sourceDry && !to.m_outgoing.IsFull()) {
            long in = to.m_outgoing.FillFrom(m_hSocket);
            if (in > 0) {
                OnBytesReceived(static_cast<int>(in));
                progress = true;
            } else if (in == 0) {
                sourceDry = sourceEnded = true;
            } else if (errno == EAGAIN) {
                sourceDry = !to.m_outgoing.IsFull();
            } else {
                int error = SocketErrorFromErrno(errno);
                NoteReadOutside(true);
                Abort(error);
                return;
            }
        }
        if (to.m_outgoing.Buffered() > 0) {
            long out = to.DrainOutgoing();
            if (out > 0) {
                progress = true;
            } else if (out < 0 && errno != EAGAIN) {
                to.Abort(SocketErrorFromErrno(errno));
                return;
            }
        }
        if (!progress) break;
        if (round + 1 == kRelayRounds && !sourceDry) {
            // Busy: the rest waits for a notice of its own, behind the others that came meanwhile
            // (a notice posted here could find the socket read empty and be dropped, leaving it deaf).
            if (to.m_outgoing.Buffered() > 0) to.NoteWriteBlocked();
            NoteReadOutside(false);
            return;
        }
    }
    if (to.m_outgoing.Buffered() > 0) to.NoteWriteBlocked();
    if (sourceDry) {
        NoteReadOutside(true);
    } else {
        // The pipe is full: reading goes on once the other side took some.
        StallReading();
    }
    if (sourceEnded) OnEndOfStream();
}

void CProxySocket::RelayToPeer() {
    CProxySocket* peer = GetPeer();
    if (peer && peer->IsOpen())
        RelayTo(*peer);
    else
        StallReading();
}

bool CProxySocket::CopyFirstTo(CProxySocket& to) {
    char buffer[kCopyFirst];
    // Read until it would block: the end of the stream may have come with the last bytes, and no
    // notice follows for it once this read has taken them.
    for (int round = 0; round < kCopyRounds; ++round) {
        ssize_t in = recv(m_hSocket, buffer, sizeof buffer, 0);
        if (in < 0) {
            int error = errno == EAGAIN ? 0 : SocketErrorFromErrno(errno);
            NoteReadOutside(true);
            if (error != 0) Abort(error);
            return false;
        }
        if (in == 0) {
            NoteReadOutside(true);
            OnEndOfStream();
            return false;
        }
        OnBytesReceived(static_cast<int>(in));
        if (to.SendBooked(buffer, static_cast<int>(in), 0) < 0) {
            to.Abort(WSAGetLastError());
            return false;
        }
        if (to.GetQueuedBufferCount() > 0) {
            // What is queued goes first; reading goes on after it.
            NoteReadOutside(false);
            StallReading();
            return false;
        }
        if (static_cast<size_t>(in) == sizeof buffer) break;  // a bulk stream
    }
    return true;  // the pipe takes the rest
}

int CProxySocket::SendBooked(const void* data, int length, int flags) {
    int sentNow = 0;
    bool gone = false;
    int result = SendData(&sentNow, &gone, data, length, flags);
    if (gone) return length;
    if (sentNow > 0) BookSent(sentNow);
    return result;
}

long CProxySocket::DrainOutgoing() {
    long moved = m_outgoing.DrainTo(m_hSocket);
    if (moved > 0) {
        int saved = errno;
        BookSent(static_cast<int>(moved));
        errno = saved;
    }
    return moved;
}

void CProxySocket::FlushOutgoing() {
    if (!IsOpen()) return;
    int sent = FlushSendQueue();
    if (sent > 0) BookSent(sent);
    if (GetQueuedBufferCount() > 0) return;  // FD_WRITE follows when room comes back
    if (m_outgoing.Buffered() > 0) {
        if (DrainOutgoing() < 0 && errno != EAGAIN) {
            Abort(SocketErrorFromErrno(errno));
            return;
        }
        if (m_outgoing.Buffered() > 0) NoteWriteBlocked();
    }
    if (m_outgoing.Buffered() == 0 && m_shutdownPending && !m_sendShutDown) {
        m_sendShutDown = true;
        CASocket::ShutDown(SHUT_WR);
    }
    // The peer reads on as soon as there is room for what it reads.
    if (!m_outgoing.IsFull())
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
