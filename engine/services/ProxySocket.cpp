#include "engine/services/ProxySocket.h"

#include <sys/socket.h>

#include <cerrno>

#include <openssl/x509.h>

#include "engine/services/DescriptorReserve.h"
#include "engine/services/ProxyConnection.h"
#include "engine/services/ProxyConnectionThread.h"
#include "engine/services/ProxyService.h"
#include "engine/services/SslContext.h"
#include "shared/records/LogEvent.h"
#include "shared/records/ProxyStrings.h"

IMPLEMENT_DYNAMIC(CProxySocket, CDalvantoSocket)

namespace {
// Bulk moves per receive notice, so that the other direction's notices are not kept waiting.
constexpr int kRelayRounds = 64;
// What a direction's first read may take by copy: a short exchange then needs no pipe, which costs
// four system calls to make and close.
constexpr size_t kCopyFirst = 16384;
// TLS relays by copy: one record at a time, at most this many per notice unless TLS holds more.
constexpr int kTlsChunk = 16384;
constexpr int kTlsRounds = 64;
// A handshake's limit when the service's idle time-out is shorter than the least one.
constexpr DWORD kTlsLeastLimitMs = 15000;
constexpr DWORD kTlsDefaultLimitMs = 30000;

bool IsDue(DWORD now, DWORD deadline) {
    return static_cast<int32_t>(now - deadline) >= 0;
}
}  // namespace

CProxySocket::~CProxySocket() {
    m_outgoing.Release();
    CountHeldPipe();
}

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

void CProxySocket::LookAtConnection() {
    if (CProxyConnectionThread* worker = m_connection ? m_connection->GetThread() : nullptr)
        worker->CheckConnection();
}

bool CProxySocket::QueueDrainedTo(CProxySocket& to) {
    // Bytes queued for `to` go before any read here.
    if (to.GetQueuedBufferCount() > 0) to.FlushOutgoing();
    if (to.GetQueuedBufferCount() == 0) return true;
    StallReading();
    return false;
}

void CProxySocket::RelayTo(CProxySocket& to) {
    if (UsesTls() || to.UsesTls()) {
        RelayByCopy(to);
        return;
    }
    RelayBySplice(to);
    to.CountHeldPipe();
}

void CProxySocket::CountHeldPipe() {
    // The resume is the listeners' business: a pipe waits for no one.
    auto noResume = [] { return [] {}; };
    if (m_outgoing.HoldsPipe()) {
        if (m_pipeShare != PipeShare::None) return;
        bool taken = m_service ? m_service->Descriptors().TryTake(noResume)
                               : CDescriptorReserve::Instance().TryTake(noResume);
        m_pipeShare = taken ? PipeShare::Taken : PipeShare::Refused;
    } else {
        if (m_pipeShare == PipeShare::Taken) {
            if (m_service)
                m_service->Descriptors().Give();
            else
                CDescriptorReserve::Instance().Give();
        }
        m_pipeShare = PipeShare::None;
    }
}

void CProxySocket::RelayBySplice(CProxySocket& to) {
    if (!QueueDrainedTo(to)) return;
    if (!to.m_outgoing.HasCarried() && !CopyFirstTo(to)) return;
    // Filling and draining in turns while either moves something, so that the pipe is topped up
    // while the other side takes what it holds.
    bool sourceDry = false, sourceEnded = false, sendBlocked = false;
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
                // A pipe that holds bytes may be full in pages before it is full in bytes: the
                // source counts as read to its end only when the pipe took nothing because it had
                // nothing, else an end that follows would be reported ahead of the unread rest.
                sourceDry = to.m_outgoing.Buffered() == 0;
            } else {
                int error = SocketErrorFromErrno(errno);
                NoteReadOutside(true);
                Abort(error);
                return;
            }
        }
        if (to.m_outgoing.Buffered() > 0) {
            long out = to.DrainOutgoing();
            sendBlocked = out < 0 && errno == EAGAIN;
            if (out > 0) {
                progress = true;
            } else if (out < 0 && !sendBlocked) {
                to.Abort(SocketErrorFromErrno(errno));
                return;
            }
        }
        if (!progress) break;
        if (round + 1 == kRelayRounds && !sourceDry) {
            // Busy: the rest waits for a notice of its own, behind the others that came meanwhile
            // (a notice posted here could find the socket read empty and be dropped, leaving it deaf).
            // That notice also sends what the pipe still holds, unless the other side is full.
            if (sendBlocked) to.NoteWriteBlocked();
            NoteReadOutside(false);
            return;
        }
    }
    // Sends go in pieces, and only one that found the socket full brings a write notice: unless the
    // last one did, what the pipe still holds goes now, up to that point.
    if (sendBlocked)
        to.NoteWriteBlocked();
    else if (!to.DrainPipe())
        return;
    if (sourceDry) {
        NoteReadOutside(true);
    } else if (to.m_outgoing.Buffered() == 0) {
        // Room came back after all while the rest went: read on.
        NoteReadOutside(false);
    } else {
        // The other side is full: reading goes on once it took some.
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
    // A read that did not fill the buffer took everything there was. An end that came with the
    // last bytes is passed on at once rather than behind the notices queued meanwhile; one that
    // comes later brings its own notice.
    bool bulk = static_cast<size_t>(in) == sizeof buffer;
    // The last bytes before an end wait for it, so that both leave in one segment.
    bool last = !bulk && HasPeerEnded();
    OnBytesReceived(static_cast<int>(in));
    if (to.SendBooked(buffer, static_cast<int>(in), last ? MSG_MORE : 0) < 0) {
        to.Abort(WSAGetLastError());
        return false;
    }
    if (to.GetQueuedBufferCount() > 0) {
        // What is queued goes first; reading goes on after it.
        NoteReadOutside(false);
        StallReading();
        return false;
    }
    if (!bulk) {
        NoteReadOutside(true);
        if (last || HasPeerEnded()) OnEndOfStream();
    }
    return bulk;  // the pipe takes the rest of a bulk stream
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

bool CProxySocket::DrainPipe() {
    while (m_outgoing.Buffered() > 0) {
        long moved = DrainOutgoing();
        if (moved > 0) continue;
        if (moved < 0 && errno == EAGAIN) {
            NoteWriteBlocked();
        } else if (moved < 0) {
            Abort(SocketErrorFromErrno(errno));
            return false;
        }
        break;
    }
    return true;
}

void CProxySocket::FlushOutgoing() {
    if (!IsOpen()) return;
    int sent = FlushSendQueue();
    if (sent > 0) BookSent(sent);
    if (GetQueuedBufferCount() > 0) return;  // FD_WRITE follows when room comes back
    if (!DrainPipe()) return;
    CountHeldPipe();
    if (m_outgoing.Buffered() == 0 && m_shutdownPending && !m_sendShutDown) {
        m_sendShutDown = true;
        // Once both ways have ended the connection closes this side at once, and the close sends
        // the end: only a side still to hear from its own peer needs it now.
        CProxySocket* peer = GetPeer();
        ShutDownSending(m_endSeen && peer && peer->m_endSeen && peer->m_sendShutDown);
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
    CountHeldPipe();
    if (m_hSocket != INVALID_SOCKET) CASocket::ShutDown(SHUT_RDWR);
    OnAborted();
}

void CProxySocket::OnAborted() {
    if (m_connection) m_connection->SetEndDeadline();
}

void CProxySocket::ShutDownSending(bool closingNext) {
    m_tls.SendCloseNotify();
    if (!closingNext) CASocket::ShutDown(SHUT_WR);
}

void CProxySocket::RelayByCopy(CProxySocket& to) {
    // A side still shaking hands reads on when it is done.
    if (IsTlsHandshaking() || to.IsTlsHandshaking()) {
        StallReading();
        return;
    }
    if (!QueueDrainedTo(to)) return;
    char buffer[kTlsChunk];
    // What TLS holds already has no notice of its own to come: it goes in this pass. What the kernel
    // holds past the last round brings the next notice.
    for (int round = 0; round < kTlsRounds || HoldsUnreadBytes(); ++round) {
        int in = ReceiveRaw(buffer, sizeof buffer, 0);
        if (in == 0) {
            OnEndOfStream();
            return;
        }
        if (in < 0) {
            int error = WSAGetLastError();
            if (error != WSAEWOULDBLOCK) Abort(error);
            return;
        }
        OnBytesReceived(in);
        if (to.SendBooked(buffer, in, 0) < 0) {
            to.Abort(WSAGetLastError());
            return;
        }
        if (to.GetQueuedBufferCount() > 0) {
            // Reading goes on once the other side took what waits.
            StallReading();
            return;
        }
    }
}

int CProxySocket::StartTls(bool serverMode, SSL_SESSION* resume) {
    std::shared_ptr<SSL_CTX> context;
    if (m_service)
        context = CSslContext::For(SslFiles::InFolder(m_service->Context().settings.HostFolder()),
                                   [this](const std::string& text) { LogTlsText(text); });
    if (!context || m_tls.Begin(std::move(context), *this, serverMode, resume) != CSslSession::kPending)
        return CSslSession::kSetupFailed;
    DWORD deadline = GetTickCount() + TlsHandshakeLimit();
    m_tlsDeadline = deadline ? deadline : 1;
    // A client speaks first; a server may find the client's hello here already.
    StepTls();
    return CSslSession::kPending;
}

DWORD CProxySocket::TlsHandshakeLimit() const {
    int32_t idle = m_service ? m_service->Proxy().m_idleTimeOut : 0;
    return idle >= static_cast<int32_t>(kTlsLeastLimitMs) ? static_cast<DWORD>(idle) : kTlsDefaultLimitMs;
}

bool CProxySocket::GetTlsDeadline(DWORD& deadline) const {
    if (!m_tls.IsHandshaking() || m_tlsDeadline == 0) return false;
    deadline = m_tlsDeadline;
    return true;
}

void CProxySocket::EndLateTlsHandshake(DWORD now) {
    if (DWORD deadline; GetTlsDeadline(deadline) && IsDue(now, deadline))
        FinishTls(CSslSession::kHandshakeFailed);
}

bool CProxySocket::PreNotice(int event, int error) {
    if (!m_tls.IsHandshaking()) return false;
    switch (event) {
        case FD_READ:
        case FD_WRITE:
            if (error != 0)
                FinishTls(CSslSession::kSocketDied);
            else
                StepTls();
            return true;
        case FD_CLOSE:
            FinishTls(CSslSession::kSocketDied);
            return true;
        default:
            return false;
    }
}

void CProxySocket::StepTls() {
    int result = m_tls.Step();
    if (result != CSslSession::kPending) FinishTls(result);
}

void CProxySocket::FinishTls(int result) {
    m_tlsDeadline = 0;
    CSocketRef<CProxySocket> self(this);
    if (result == CSslSession::kDone) {
        // What waited during the handshake goes now; an empty queue marks the side writable.
        int sent = FlushSendQueue();
        if (sent > 0) BookSent(sent);
    } else {
        m_tls.Fail();
        if (result == CSslSession::kHandshakeFailed) LogTlsText(LoadProxyString(IDS_SSL_HANDSHAKE_FAILED));
        Abort(result == CSslSession::kSocketDied ? WSAECONNRESET : WSAECONNREFUSED);
    }
    OnTlsReady(result);
    // Bytes that came with the handshake's last flight have no notice of their own.
    if (result == CSslSession::kDone && self.Get() && IsOpen() && HoldsUnreadBytes()) OnReceive(0);
}

void CProxySocket::LogTlsText(const std::string& text) {
    if (m_service)
        m_service->LogEvent(text, m_connection ? m_connection->m_number : 0, kLogServiceError, std::string());
}

bool CProxySocket::HasSamePeerCertificate(const CProxySocket& other) const {
    X509* mine = GetPeerCertificate();
    X509* theirs = other.GetPeerCertificate();
    bool same = mine && theirs && X509_cmp(mine, theirs) == 0;
    X509_free(mine);
    X509_free(theirs);
    return same;
}

int CProxySocket::SendRaw(const void* data, int length, int flags) {
    if (m_tls.IsHandshaking()) {
        // Held in the queue until the handshake is done.
        WSASetLastError(WSAEWOULDBLOCK);
        return -1;
    }
    // MSG_MORE only holds bytes back: TLS writes them as any others.
    if (m_tls.IsActive() && (flags & ~MSG_MORE) == 0) return m_tls.Write(data, length);
    return CDalvantoSocket::SendRaw(data, length, flags);
}

int CProxySocket::ReceiveRaw(void* buffer, int size, int flags) {
    if (m_tls.IsHandshaking()) {
        WSASetLastError(WSAEWOULDBLOCK);
        return -1;
    }
    if (m_tls.IsActive()) return (flags & MSG_PEEK) ? m_tls.Peek(buffer, size) : m_tls.Read(buffer, size);
    return CDalvantoSocket::ReceiveRaw(buffer, size, flags);
}
