#include "shared/socketcore/DalvantoSocket.h"

#include <cstring>

#include "platform/MessageLoop.h"
#include "shared/socketcore/SocketHooks.h"

IMPLEMENT_DYNAMIC(CDalvantoSocket, CASocket)

CDalvantoSocket::CDalvantoSocket() {
    EngineSocketList().Add(this, &m_livePosition);
}

CDalvantoSocket::~CDalvantoSocket() {
    // What was not sent goes with the socket: owners that must deliver it wait for the drain.
    ClearSendQueue();
    // Closed here, not by the base destructor: no notice may reach this half-destroyed object.
    if (m_hSocket != INVALID_SOCKET) CloseHandle();
    EngineSocketList().Remove(this, &m_livePosition);
}

void CDalvantoSocket::QueueLocked(const void* data, int length) {
    m_queue.emplace_back(static_cast<const char*>(data), static_cast<size_t>(length));
    m_queuedBytes.fetch_add(static_cast<size_t>(length), std::memory_order_acq_rel);
    CountLocked();
    SetDrainedLocked(false);
}

void CDalvantoSocket::SetDrainedLocked(bool drained) {
    if (m_drainedSet.exchange(drained, std::memory_order_release) == drained) return;
    if (drained)
        m_drained.SetEvent();
    else
        m_drained.ResetEvent();
}

int CDalvantoSocket::SendData(int* sentNow, bool* gone, const void* data, int length, int flags) {
    *sentNow = 0;
    *gone = false;
    if (length == 0) return 0;
    if (m_hSocket == INVALID_SOCKET || AreSocketsStopping()) {
        *gone = true;
        return length;
    }
    // Held while sending, so that sends from other threads keep their order.
    std::unique_lock lock(m_sendLock);
    if (!m_queue.empty() || !m_drainedSet.load(std::memory_order_relaxed)) {
        // Behind what waits, or before the first FD_WRITE (a connect under way): FD_WRITE sends it.
        QueueLocked(data, length);
        return length;
    }
    const char* bytes = static_cast<const char*>(data);
    int total = 0;
    int sent;
    do {
        sent = SendRaw(bytes + total, length - total, flags);
        if (sent > 0) total += sent;
    } while (sent > 0 && total < length && !AreSocketsStopping());
    int result = total;
    if (sent <= 0) {
        int error = GetLastError();
        if (error == WSAEWOULDBLOCK) {
            QueueLocked(bytes + total, length - total);
            *sentNow = total;
            return length;
        }
        // A peer that reset the connection counts as having taken everything.
        result = error == WSAECONNRESET ? length : -1;
    }
    *sentNow = result;
    lock.unlock();
    Touch();
    return result;
}

int CDalvantoSocket::FlushSendQueue() {
    // Empty and known drained: nothing to send or to tell.
    if (m_queuedCount.load(std::memory_order_acquire) == 0 && m_drainedSet.load(std::memory_order_acquire)) {
        if (m_deleteWhenDrained) FinishLater();
        return 0;
    }
    std::lock_guard lock(m_sendLock);
    int total = 0;
    while (!m_queue.empty() && !AreSocketsStopping()) {
        const std::string& head = m_queue.front();
        int left = static_cast<int>(head.size() - m_headSent);
        int sent = SendRaw(head.data() + m_headSent, left, 0);
        if (sent > 0) total += sent;
        if (sent == left) {
            m_queuedBytes.fetch_sub(head.size(), std::memory_order_acq_rel);
            m_queue.pop_front();
            m_headSent = 0;
            CountLocked();
            continue;
        }
        if (sent < 0 && GetLastError() != WSAEWOULDBLOCK) {
            // The peer is gone: nothing queued can reach it any more.
            m_queue.clear();
            m_headSent = 0;
            CountLocked();
            break;
        }
        // The unsent rest stays at the head (by offset: moving it costs as much as sending).
        if (sent > 0) m_headSent += static_cast<size_t>(sent);
        // Drained means empty: a waiter must not take a half-sent queue for an empty one.
        SetDrainedLocked(false);
        return total;
    }
    SetDrainedLocked(true);
    if (m_deleteWhenDrained) FinishLater();
    return total;
}

size_t CDalvantoSocket::GetQueuedBufferCount() const {
    return m_queuedCount.load(std::memory_order_acquire);
}

void CDalvantoSocket::ClearSendQueue() {
    // Nothing queued (as at most ends): no send to wait for.
    if (m_queuedCount.load(std::memory_order_acquire) == 0) return;
    std::lock_guard lock(m_sendLock);
    m_queue.clear();
    m_headSent = 0;
    CountLocked();
}

void CDalvantoSocket::Close() {
    if (m_hSocket == INVALID_SOCKET) return;
    std::lock_guard lock(m_sendLock);
    m_queue.clear();
    m_headSent = 0;
    CountLocked();
    CloseHandle();
}

void CDalvantoSocket::OnSend(int error) {
    FlushSendQueue();
}

void CDalvantoSocket::OnClose(int error) {
    // The peer's end of sending: what is queued may still reach it.
    FlushSendQueue();
}

void CDalvantoSocket::ShutDown() {
    CASocket::ShutDown(SHUT_RDWR);
    Close();
}

void CDalvantoSocket::CloseAndDelete() {
    if (m_deleteWhenDrained) return;
    m_deleteWhenDrained = true;
    // The queue goes first; the socket lives on until it has (FlushSendQueue finishes it).
    if (GetQueuedBufferCount() == 0 || AreSocketsStopping() || m_hSocket == INVALID_SOCKET) FinishLater();
}

void CDalvantoSocket::FinishLater() {
    if (m_finishing) return;
    m_finishing = true;
    // Nothing is left to send: the peer sees the end now, the object goes after the handler.
    ShutDown();
    DeleteAfterHandler(this);
}

BOOL CDalvantoSocket::Connect(const char* host, UINT port) {
    std::string address = ResolveSocketHost(host ? host : "");
    if (address.empty()) {
        WSASetLastError(WSAHOST_NOT_FOUND);
        return FALSE;
    }
    BOOL connected = CASocket::Connect(address.c_str(), port);
    if (connected || WSAGetLastError() == WSAEWOULDBLOCK) {
        // The peer is the address connected to: no need to ask the kernel for it later.
        std::lock_guard lock(m_addressLock);
        m_peerAddress = address;
        m_peerPort = port;
    }
    return connected;
}

int CDalvantoSocket::SendRaw(const void* data, int length, int flags) {
    return CASocket::Send(data, length, flags);
}

int CDalvantoSocket::ReceiveRaw(void* buffer, int size, int flags) {
    return CASocket::Receive(buffer, size, flags);
}

void CDalvantoSocket::OnReceive(int error) {
    if (m_deleteWhenDrained) return;
    if (m_receiving) {
        m_readPending = true;
        return;
    }
    m_receiving = true;
    bool datagram = IsDatagram();
    // Made on first use: a socket whose bytes only pass through the relay never needs it.
    if (!m_receiveBuffer) m_receiveBuffer.reset(new char[kReadChunk]);
    // A handler may close the socket (deletion waits until the handler returns): the pass ends then.
    auto ended = [this] { return m_hSocket == INVALID_SOCKET || m_deleteWhenDrained; };
    std::string block;  // keeps a NUL after its last byte
    while (WantsMoreData()) {
        int got = ReceiveRaw(m_receiveBuffer.get(), kReadChunk, 0);
        if (got <= 0) break;
        block.append(m_receiveBuffer.get(), static_cast<size_t>(got));
        OnBytesReceived(got);
        if (block.size() > static_cast<size_t>(kReadChunk)) {
            OnReceiveData(block.data(), static_cast<int>(block.size()));
            block.clear();
            if (ended()) break;
        }
        // A stream read that did not fill the buffer took everything there was, unless a layer
        // above the handle still holds some: no notice would come for those.
        if (!datagram && got < kReadChunk && !HoldsUnreadBytes()) break;
    }
    if (!block.empty() && !ended()) OnReceiveData(block.data(), static_cast<int>(block.size()));
    m_receiving = false;
    if (ended()) return;
    Touch();
    OnReceiveDone();
    if (!m_readPending || ended()) return;
    m_readPending = false;
    if (!PostNotice(FD_READ)) OnReceive(0);
}

void CDalvantoSocket::Touch() {
    EngineSocketList().Touch(this, m_livePosition);
}

BOOL CDalvantoSocket::GetPeerName(std::string& address, UINT& port) {
    std::lock_guard lock(m_addressLock);
    if (m_peerAddress.empty() && !CASocket::GetPeerName(m_peerAddress, m_peerPort)) return FALSE;
    address = m_peerAddress;
    port = m_peerPort;
    return TRUE;
}

std::string CDalvantoSocket::GetPeerAddress() {
    std::string address;
    UINT port;
    GetPeerName(address, port);
    return address;
}

std::string CDalvantoSocket::GetLocalAddress() {
    if (!IsSocketAlive(this)) return std::string();
    std::lock_guard lock(m_addressLock);
    UINT port;
    if (m_localAddress.empty()) CASocket::GetSockName(m_localAddress, port);
    return m_localAddress;
}
