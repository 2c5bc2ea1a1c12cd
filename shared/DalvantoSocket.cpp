/*
 * Adds queued sending and block-wise receiving to an asynchronous socket. SendData writes directly
 * when it can and queues what would block; FlushSendQueue sends the queue in order and signals
 * m_drained, for which WaitForSendQueue waits. That wait and the receive callbacks can run code
 * that deletes the socket, so they take the serial first and check IsSocketAlive before touching
 * members again. m_sendLock guards the queues and is taken again by nested calls, so it must be a
 * recursive lock.
 */
#include "shared/DalvantoSocket.h"

#include <cstring>

#include "platform/MessageLoop.h"
#include "shared/SocketHooks.h"

IMPLEMENT_DYNAMIC(CDalvantoSocket, CASocket)

namespace {

constexpr DWORD kNoProgressLimit = 60000;

}  // namespace

CDalvantoSocket::CDalvantoSocket() : m_lastActivity(CTime::GetCurrentTime().GetTime()) {
    EngineSocketList().Add(this, &m_livePosition);
}

CDalvantoSocket::~CDalvantoSocket() {
    WaitForSendQueue(1);
    ClearSendQueue();
    // The handle itself is closed by the base destructor, thread window or not.
    if (m_hSocket != INVALID_SOCKET) AsyncSelect(0);
    EngineSocketList().Remove(this, &m_livePosition);
}

// Copies the bytes, so the caller's buffer may be reused at once; m_sendLock must be held.
void CDalvantoSocket::QueueLocked(std::deque<std::string>& queue, const void* data, int length) {
    queue.emplace_back(static_cast<const char*>(data), static_cast<size_t>(length));
}

// Returns length even when the data was merely queued, while *sentNow tells what went out during
// the call. Of 1000 bytes with 600 taken before WSAEWOULDBLOCK, 400 are queued, *sentNow is 600
// and the result is 1000.
int CDalvantoSocket::SendData(int* sentNow, bool* gone, const void* data, int length, int flags) {
    *sentNow = 0;
    *gone = false;
    if (length == 0) return 0;
    uint64_t serial = GetSerial();
    if (!IsSocketAlive(this, serial)) {
        *gone = true;
        return length;
    }
    {
        std::lock_guard lock(m_sendLock);
        if (m_busy) {
            // Another send is under way, or this one was called from inside its message loop. The
            // side queue keeps these bytes behind those of the send in progress.
            QueueLocked(m_sideQueue, data, length);
            return length;
        }
        m_busy = true;
    }
    // A failed wait leaves the busy flag set: later sends only reach the side queue.
    if (!m_drained.TryConsume() && !WaitForSendQueue(1)) {
        *gone = true;
        return length;
    }
    std::unique_lock lock(m_sendLock);
    if (!m_drained.TryConsume() || !m_queue.empty()) {
        QueueLocked(m_queue, data, length);
        MergeSideQueue();
        m_busy = false;
        return length;
    }
    if (AreSocketsStopping()) {
        *gone = true;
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
            // The remainder goes in before the side queue is merged, which keeps the byte order of
            // the stream.
            QueueLocked(m_queue, bytes + total, length - total);
            m_drained.ResetEvent();
            *sentNow = total;
            MergeSideQueue();
            m_busy = false;
            return length;
        }
        // A peer that reset the connection counts as having taken everything.
        result = error == WSAECONNRESET ? length : -1;
    }
    *sentNow = result;
    MergeSideQueue();
    m_busy = false;
    lock.unlock();
    Touch();
    return result;
}

int CDalvantoSocket::FlushSendQueue() {
    std::lock_guard lock(m_sendLock);
    int total = 0;
    while (!m_queue.empty() && !AreSocketsStopping()) {
        const std::string& head = m_queue.front();
        // A head of 1000 bytes with 300 sent keeps offset 300, and the next flush starts with 700
        // left.
        int left = static_cast<int>(head.size() - m_headSent);
        int sent = SendRaw(head.data() + m_headSent, left, 0);
        if (sent > 0) total += sent;
        if (sent == left) {
            m_queue.pop_front();
            m_headSent = 0;
            continue;
        }
        // The unsent rest stays at the head (by offset: moving it costs as much as sending).
        if (sent > 0) m_headSent += static_cast<size_t>(sent);
        // Drained means empty: a waiter must not take a half-sent queue for an empty one.
        m_drained.ResetEvent();
        return total;
    }
    m_drained.SetEvent();
    return total;
}

// Appends behind the main queue, oldest first, and tries to send right away; when the side queue
// is empty it does not flush.
void CDalvantoSocket::MergeSideQueue() {
    std::lock_guard lock(m_sendLock);
    if (m_sideQueue.empty()) return;
    for (std::string& buffer : m_sideQueue)
        m_queue.push_back(std::move(buffer));
    m_sideQueue.clear();
    FlushSendQueue();
}

size_t CDalvantoSocket::GetQueuedBufferCount() const {
    std::lock_guard lock(m_sendLock);
    return m_queue.size();
}

// Blocks until fewer than limit buffers are queued, so 1 means empty, while dispatching the
// thread's messages. TRUE says the socket still exists, not that the queue is empty: it is also
// returned without a handle, when another wait is already running, and after an error or 60 s
// without progress.
BOOL CDalvantoSocket::WaitForSendQueue(int limit) {
    DWORD start = GetTickCount();
    uint64_t serial = GetSerial();
    if (!IsSocketAlive(this, serial) || AreSocketsStopping()) return FALSE;
    if (m_hSocket == INVALID_SOCKET || m_flushing.exchange(true)) return TRUE;
    // Only errors that arise during this wait end it.
    WSASetLastError(0);
    size_t last = GetQueuedBufferCount();
    CEvent* events[] = {&m_drained, &SocketsStoppingEvent()};
    while (GetQueuedBufferCount() >= static_cast<size_t>(limit)) {
        MSG msg;
        if (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // The thread's own loop must still see it; the wait ends here.
                PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            if (msg.message != WM_TIMER) RouteMessage(msg);
        } else {
            DWORD waited = TicksSince(start);
            // Sleeps for what is left of the limit: after 45000 ms without progress, at most 15000
            // ms more.
            MsgWaitForEvents(events, 2, waited < kNoProgressLimit ? kNoProgressLimit - waited : 0);
        }
        // A routed message may have deleted this object, so m_flushing is left alone here, unlike
        // in the next exit.
        if (!IsSocketAlive(this, serial)) return FALSE;
        if (AreSocketsStopping()) {
            m_flushing = false;
            return FALSE;
        }
        int error = GetLastError();
        if (error != 0 && error != WSAEWOULDBLOCK) break;
        size_t now = GetQueuedBufferCount();
        // A change in the number of buffers, up or down, restarts the 60 s.
        if (now != last) {
            last = now;
            start = GetTickCount();
        } else if (TicksSince(start) > kNoProgressLimit) {
            break;
        }
    }
    m_flushing = false;
    return IsSocketAlive(this, serial);
}

void CDalvantoSocket::ClearSendQueue() {
    std::lock_guard lock(m_sendLock);
    m_queue.clear();
    // The offset belongs to the dropped head; kept, it would skip bytes of the next buffer.
    m_headSent = 0;
    m_sideQueue.clear();
}

void CDalvantoSocket::Close() {
    if (m_hSocket == INVALID_SOCKET || !WaitForSendQueue(1)) return;
    std::lock_guard lock(m_sendLock);
    CloseHandle();
}

void CDalvantoSocket::OnClose(int error) {
    WaitForSendQueue(1);
}

void CDalvantoSocket::ShutDown() {
    CASocket::ShutDown(SHUT_RDWR);
    Close();
}

// For objects made with new. ShutDown can wait and dispatch messages, one of which may already
// have deleted the object; the serial check prevents a second delete.
void CDalvantoSocket::CloseAndDelete() {
    uint64_t serial = GetSerial();
    ShutDown();
    if (IsSocketAlive(this, serial)) delete this;
}

BOOL CDalvantoSocket::Connect(const char* host, UINT port) {
    std::string address = ResolveSocketHost(host ? host : "");
    if (address.empty()) {
        WSASetLastError(WSAEINVAL);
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

// A call arriving while a callback runs is remembered in m_readPending and replayed at the end. A
// block is handed over once it exceeds kReadChunk, so one full read waits for the next and a block
// holds at most two chunks.
void CDalvantoSocket::OnReceive(int error) {
    uint64_t serial = GetSerial();
    if (m_receiving) {
        m_readPending = true;
        return;
    }
    m_receiving = true;
    bool datagram = IsDatagram();
    // Made on first use: a socket whose bytes only pass through the relay never needs it.
    if (!m_receiveBuffer) m_receiveBuffer.reset(new char[kReadChunk]);
    std::string block;  // keeps a NUL after its last byte
    while (WantsMoreData()) {
        int got = ReceiveRaw(m_receiveBuffer.get(), kReadChunk, 0);
        if (got <= 0) break;
        block.append(m_receiveBuffer.get(), static_cast<size_t>(got));
        OnBytesReceived(got);
        if (!IsSocketAlive(this, serial)) return;
        if (block.size() > static_cast<size_t>(kReadChunk)) {
            OnReceiveData(block.data(), static_cast<int>(block.size()));
            if (!IsSocketAlive(this, serial)) return;
            block.clear();
        }
        // A stream read that did not fill the buffer took everything there was.
        if (!datagram && got < kReadChunk) break;
    }
    if (!block.empty()) {
        OnReceiveData(block.data(), static_cast<int>(block.size()));
        if (!IsSocketAlive(this, serial)) return;
    }
    m_receiving = false;
    Touch();
    OnReceiveDone();
    if (!IsSocketAlive(this, serial) || !m_readPending) return;
    m_readPending = false;
    // Posting gives the message loop a turn before the next read; the direct call is for when no
    // notice could be posted.
    if (!PostNotice(FD_READ)) OnReceive(0);
}

void CDalvantoSocket::Touch() {
    m_lastActivity = CTime::GetCurrentTime().GetTime();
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
    // Checked before the lock, which is a member and must not be touched once the object is gone.
    if (!IsSocketAlive(this)) return std::string();
    std::lock_guard lock(m_addressLock);
    UINT port;
    if (m_localAddress.empty()) CASocket::GetSockName(m_localAddress, port);
    return m_localAddress;
}
