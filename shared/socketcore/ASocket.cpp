/*
 * Opens, uses and closes non-blocking sockets whose events arrive as messages posted to a window.
 * A handle enters through Socket, Attach, AttachAccepted or Accept, and OpenHandle gives it a
 * CSocketWatch and an entry in the calling thread's CSocketSink. Reads, sends, accepts and
 * connects then report their outcome to the watch, with m_handleLock keeping the system call and
 * its report together. CloseHandle takes the watch out of the sink before it frees the number.
 * Apart from this, a table of live objects and their serials answers whether an old pointer still
 * leads to a socket.
 */
#include "shared/socketcore/ASocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <unordered_map>

#include "platform/MessageLoop.h"
#include "shared/socketcore/SocketHooks.h"
#include "shared/socketcore/SocketSink.h"
#include "shared/socketcore/SocketWatch.h"

IMPLEMENT_DYNAMIC(CASocket, CObject)

namespace {

// Every constructed socket under its serial; sharded so that the checks of many threads do not
// queue on one lock.
class CLiveSockets {
  public:
    void Add(const CASocket* socket, uint64_t serial) {
        Shard& shard = ShardOf(socket);
        std::lock_guard lock(shard.mutex);
        shard.serials[socket] = serial;
    }
    void Remove(const CASocket* socket) {
        Shard& shard = ShardOf(socket);
        std::lock_guard lock(shard.mutex);
        shard.serials.erase(socket);
    }
    // serial 0: any object at that address.
    bool Contains(const CASocket* socket, uint64_t serial) {
        Shard& shard = ShardOf(socket);
        std::lock_guard lock(shard.mutex);
        auto it = shard.serials.find(socket);
        return it != shard.serials.end() && (serial == 0 || it->second == serial);
    }
    // Locks the shards one after another, so while other threads create or destroy sockets the sum
    // may match no single moment.
    size_t Count() {
        size_t count = 0;
        for (Shard& shard : m_shards) {
            std::lock_guard lock(shard.mutex);
            count += shard.serials.size();
        }
        return count;
    }

  private:
    static constexpr size_t kShards = 64;
    struct alignas(64) Shard {  // a line of its own: the loops check in parallel
        std::mutex mutex;
        std::unordered_map<const CASocket*, uint64_t> serials;
    };
    // Drops the low six address bits, which alignment leaves with little variety, and takes the
    // rest modulo 64: address 0x12C0 (4800) gives 75, hence shard 11.
    Shard& ShardOf(const CASocket* socket) {
        return m_shards[(reinterpret_cast<uintptr_t>(socket) >> 6) % kShards];
    }
    Shard m_shards[kShards];
};

// Leaked on purpose: sockets may still be destroyed while the process exits.
CLiveSockets& LiveSockets() {
    static auto* live = new CLiveSockets;
    return *live;
}

// Incremented before use, so the first serial is 1 and 0 stays free to mean "no particular
// object".
std::atomic<uint64_t> s_lastSerial{0};

// Read once and kept, so a later change of the system setting is not noticed. A file that is
// missing or unreadable leaves 0 and yields SOMAXCONN.
int SystemBacklog() {
    static const int backlog = [] {
        int value = 0;
        std::ifstream("/proc/sys/net/core/somaxconn") >> value;
        return value > 0 ? value : SOMAXCONN;
    }();
    return backlog;
}

// Lets a method record the error and return in one statement. Pass errno straight from the failed
// call, before another call can overwrite it.
BOOL Fail(int err) {
    SetSocketErrorFromErrno(err);
    return FALSE;
}

void AddressText(const sockaddr_in& address, std::string& text, UINT& port) {
    text = IPv4Text(address.sin_addr);
    port = ntohs(address.sin_port);
}

}  // namespace

// Registered from the base constructor, so IsSocketAlive already says true while a derived
// constructor is still running.
CASocket::CASocket() : m_serial(++s_lastSerial) {
    LiveSockets().Add(this, m_serial);
}

// The derived part is gone by now, so an overriding Close is not run; a subclass that needs its
// own closing steps must take them in its own destructor.
CASocket::~CASocket() {
    if (m_hSocket != INVALID_SOCKET) CASocket::Close();
    LiveSockets().Remove(this);
}

BOOL CASocket::SocketInit() {
    return TRUE;
}

bool CASocket::IsSocketAlive(const CASocket* socket) {
    return socket && LiveSockets().Contains(socket, 0);
}

// The serial tells a new object from an old one at a reused address: after serial 5 is deleted and
// serial 9 is built in its place, asking for 5 gives false, while the test by address alone gives
// true. The pointer is compared, not followed, so it may dangle.
bool CASocket::IsSocketAlive(const CASocket* socket, uint64_t serial) {
    return socket && serial != 0 && LiveSockets().Contains(socket, serial);
}

size_t CASocket::GetSocketCount() {
    return LiveSockets().Count();
}

// Opens the socket, then binds it. A null or empty address binds to all interfaces, and port 0
// lets the system choose one, which GetSockName then reports.
BOOL CASocket::Create(UINT port, int type, long events, const char* address) {
    if (!Socket(type, events)) return FALSE;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(port));
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    int error = 0;
    if (address && *address && !ParseIPv4(address, &local.sin_addr)) {
        error = WSAEINVAL;
    } else {
        std::lock_guard lock(m_handleLock);
        int one = 1;
        // Lets a restarted listener take its port again while connections of the previous one are
        // still in TIME_WAIT.
        if (type == SOCK_STREAM) setsockopt(m_hSocket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(m_hSocket, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0) return TRUE;
        error = SocketErrorFromErrno(errno);
    }
    Close();
    // Set after Close, so that nothing done while closing can replace the error the caller is to
    // see.
    WSASetLastError(error);
    return FALSE;
}

BOOL CASocket::Socket(int type, long events, int protocol, int family) {
    if (m_hSocket != INVALID_SOCKET) {
        // A Close of a subclass may delete the object.
        uint64_t serial = m_serial;
        // The serial was copied first because the member cannot be read once the object is gone.
        Close();
        if (!IsSocketAlive(this, serial)) return FALSE;
    }
    int fd = socket(family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
    if (fd < 0) return Fail(errno);
    using Role = CSocketWatch::Role;
    return OpenHandle(fd, type == SOCK_DGRAM ? Role::Datagram : Role::Unconnected, events);
}

// Takes over a handle made elsewhere and asks the system what it is: a datagram socket, a
// connected stream, a listener, or a stream that is none of these yet. The watch needs the right
// role from the start, since no later Connect or Listen may come to set it.
BOOL CASocket::Attach(SOCKET handle, long events) {
    if (handle == INVALID_SOCKET) return FALSE;
    if (m_hSocket != INVALID_SOCKET) Close();
    // One call whether or not the handle is non-blocking already (accepted ones are).
    int on = 1;
    if (ioctl(handle, FIONBIO, &on) < 0) return Fail(errno);
    using Role = CSocketWatch::Role;
    int type = 0;
    socklen_t length = sizeof type;
    getsockopt(handle, SOL_SOCKET, SO_TYPE, &type, &length);
    Role role = type == SOCK_DGRAM ? Role::Datagram : Role::Unconnected;
    sockaddr_in peer{};
    if (role != Role::Datagram) {
        length = sizeof peer;
        if (getpeername(handle, reinterpret_cast<sockaddr*>(&peer), &length) == 0) {
            role = Role::Connected;
        } else {
            int listening = 0;
            length = sizeof listening;
            getsockopt(handle, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length);
            if (listening) role = Role::Listening;
        }
    }
    // A stream's peer does not change: asked once here, not again by every caller.
    if (role == Role::Connected && peer.sin_family == AF_INET) {
        std::lock_guard lock(m_handleLock);
        m_peer = peer;
    }
    return OpenHandle(handle, role, events);
}

// Skips the questions Attach asks, as the caller already knows the handle is connected and to
// whom. It does not set non-blocking mode either, so the handle must have it.
BOOL CASocket::AttachAccepted(SOCKET handle, const sockaddr_in& peer, long events) {
    if (handle == INVALID_SOCKET) return FALSE;
    if (m_hSocket != INVALID_SOCKET) Close();
    if (peer.sin_family == AF_INET) {
        std::lock_guard lock(m_handleLock);
        m_peer = peer;
    }
    return OpenHandle(handle, CSocketWatch::Role::Connected, events);
}

// Ties a handle to this object and to the calling thread, whose sink will receive the notices. It
// owns the handle from here on: on failure it closes it, so the caller must not. The members are
// set last, so other methods see either no handle or a fully watched one.
bool CASocket::OpenHandle(SOCKET handle, CSocketWatch::Role role, long events) {
    std::shared_ptr<CSocketSink> sink = CSocketSink::ForThisThread();
    auto watch = std::make_unique<CSocketWatch>(sink, handle, role, m_endByReading);
    if (!watch->IsRegistered() || !sink->Attach(handle, this, watch->Key(), watch.get())) {
        // The watch lets go before the close, because a closed number can be given to another
        // socket at once.
        watch->Stop(true);
        watch.reset();
        close(handle);
        std::lock_guard lock(m_handleLock);
        m_peer = sockaddr_in{};
        WSASetLastError(WSAENOBUFS);
        return false;
    }
    // Selected before other threads can reach it: its notices go to the window, which is there now.
    watch->Select(events);
    std::lock_guard lock(m_handleLock);
    m_hSocket = handle;
    m_watch = std::move(watch);
    return true;
}

BOOL CASocket::AsyncSelect(long events) {
    std::lock_guard lock(m_handleLock);
    if (!m_watch) {
        WSASetLastError(WSAENOTSOCK);
        return FALSE;
    }
    m_watch->Select(events);
    return TRUE;
}

BOOL CASocket::Listen(int backlog) {
    std::lock_guard lock(m_handleLock);
    // The caller's figure is a minimum: with a system limit of 4096, Listen(5) asks for 4096.
    if (listen(m_hSocket, std::max(backlog, SystemBacklog())) < 0) return Fail(errno);
    if (m_watch) m_watch->SetRole(CSocketWatch::Role::Listening);
    return TRUE;
}

BOOL CASocket::Connect(const char* host, UINT port) {
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(port));
    // Resolved before ConnectHelper takes the lock, so a slow look-up does not hold up other calls
    // on this socket.
    if (!LookupIPv4(host, &remote.sin_addr)) {
        WSASetLastError(WSAHOST_NOT_FOUND);
        return FALSE;
    }
    return ConnectHelper(reinterpret_cast<sockaddr*>(&remote), sizeof remote);
}

// FALSE is the usual result for a stream, since a non-blocking connect is mostly still in
// progress; the last error tells this from a failure. WSAENOBUFS is retried at once, up to three
// attempts in all, with the lock released in between.
BOOL CASocket::ConnectHelper(const sockaddr* address, socklen_t addressLength) {
    for (int attempt = 1;; ++attempt) {
        int error;
        {
            std::lock_guard lock(m_handleLock);
            bool datagram = m_watch && m_watch->IsDatagram();
            if (connect(m_hSocket, address, addressLength) == 0) {
                // A datagram socket keeps its role, as connect merely fixes its default peer.
                if (m_watch && !datagram) m_watch->SetRole(CSocketWatch::Role::Connected);
                return TRUE;
            }
            int err = errno;
            // Interrupted, the connect goes on in the background like one in progress.
            if (err == EINTR) err = EINPROGRESS;
            error = SetSocketErrorFromErrno(err);
            if (err == EINPROGRESS && m_watch && !datagram) m_watch->SetRole(CSocketWatch::Role::Connecting);
        }
        if (error != WSAENOBUFS || attempt >= 3) return FALSE;
    }
}

// Ends one or both directions but keeps the handle and its watch; Close is still needed to free
// them.
BOOL CASocket::ShutDown(int how) {
    std::lock_guard lock(m_handleLock);
    return shutdown(m_hSocket, how) == 0 ? TRUE : Fail(errno);
}

BOOL CASocket::IOCtl(long command, DWORD* argument) {
    if (command != FIONREAD) {
        WSASetLastError(WSAEINVAL);
        return FALSE;
    }
    std::lock_guard lock(m_handleLock);
    int count = 0;
    if (ioctl(m_hSocket, FIONREAD, &count) < 0) return Fail(errno);
    *argument = static_cast<DWORD>(count);
    return TRUE;
}

BOOL CASocket::SetSockOpt(int option, const void* value, socklen_t length, int level) {
    std::lock_guard lock(m_handleLock);
    return setsockopt(m_hSocket, level, option, value, length) == 0 ? TRUE : Fail(errno);
}

// A null host means broadcast, which the system refuses unless SO_BROADCAST was set beforehand
// through SetSockOpt.
int CASocket::SendTo(const void* data, int length, UINT port, const char* host, int flags) {
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(port));
    if (!host) {
        remote.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    } else if (!LookupIPv4(host, &remote.sin_addr)) {
        WSASetLastError(WSAHOST_NOT_FOUND);
        return SOCKET_ERROR;
    }
    return SendToHelper(data, length, reinterpret_cast<sockaddr*>(&remote), sizeof remote, flags);
}

int CASocket::ReceiveFrom(void* buffer, int length, std::string& address, UINT& port, int flags) {
    sockaddr_in remote{};
    socklen_t remoteLength = sizeof remote;
    int result =
        ReceiveFromHelper(buffer, length, reinterpret_cast<sockaddr*>(&remote), &remoteLength, flags);
    // On failure the caller's address and port keep their old values.
    if (result >= 0) AddressText(remote, address, port);
    return result;
}

int CASocket::ReceiveFromHelper(void* buffer, int length, sockaddr* address, socklen_t* addressLength,
                                int flags) {
    std::lock_guard lock(m_handleLock);
    ssize_t result = recvfrom(m_hSocket, buffer, length, flags, address, addressLength);
    int error = result < 0 ? SetSocketErrorFromErrno(errno) : 0;
    // Told of failures too, and of the length asked for, so a short read can be told from a filled
    // buffer. A peek is marked because its data is still waiting.
    if (m_watch) m_watch->ReadDone(result, length, error, (flags & MSG_PEEK) != 0);
    return static_cast<int>(result);
}

int CASocket::SendToHelper(const void* data, int length, const sockaddr* address, socklen_t addressLength,
                           int flags) {
    std::lock_guard lock(m_handleLock);
    // Taken before the send, so that room reported while sendto runs counts as newer than the
    // mark.
    uint64_t mark = m_watch ? m_watch->WriteMark() : 0;
    // Without MSG_NOSIGNAL, sending to a peer that has closed could raise SIGPIPE and end the
    // process.
    ssize_t result = sendto(m_hSocket, data, length, flags | MSG_NOSIGNAL, address, addressLength);
    // A send cut short found the buffer full just as one that would block: either way FD_WRITE
    // must follow when room comes back, or a queue flushed on FD_WRITE would stall.
    bool full = result < 0 ? SetSocketErrorFromErrno(errno) == WSAEWOULDBLOCK : result < length;
    // If 600 of 1000 bytes are taken, the buffer counts as full and 600 is returned; the caller
    // keeps the other 400 for FD_WRITE.
    if (full && m_watch) m_watch->WriteBlocked(mark);
    return static_cast<int>(result);
}

int CASocket::Receive(void* buffer, int length, int flags) {
    return ReceiveFromHelper(buffer, length, nullptr, nullptr, flags);
}

int CASocket::Send(const void* data, int length, int flags) {
    return SendToHelper(data, length, nullptr, 0, flags);
}

BOOL CASocket::NameOf(int (*query)(int, sockaddr*, socklen_t*), std::string& address, UINT& port) {
    sockaddr_in name{};
    socklen_t length = sizeof name;
    std::lock_guard lock(m_handleLock);
    if (m_hSocket == INVALID_SOCKET) return Fail(EBADF);
    // A family of AF_INET marks m_peer as filled, which Attach and AttachAccepted do. The stored
    // name still answers after the peer has gone, when getpeername would fail; sockets opened by
    // Connect or Accept ask the system.
    if (query == getpeername && m_peer.sin_family == AF_INET) {
        AddressText(m_peer, address, port);
        return TRUE;
    }
    if (query(m_hSocket, reinterpret_cast<sockaddr*>(&name), &length) < 0) return Fail(errno);
    AddressText(name, address, port);
    return TRUE;
}

BOOL CASocket::GetPeerName(std::string& address, UINT& port) {
    return NameOf(getpeername, address, port);
}

BOOL CASocket::GetSockName(std::string& address, UINT& port) {
    return NameOf(getsockname, address, port);
}

BOOL CASocket::Accept(CASocket& connected, sockaddr* address, socklen_t* length) {
    if (!IsSocketAlive(this) || !IsSocketAlive(&connected)) return FALSE;
    int handle;
    int err;
    long events = 0;
    {
        std::lock_guard lock(m_handleLock);
        handle = accept4(m_hSocket, address, length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        // Copied before the watch is called, since its work may change errno.
        err = errno;
        if (m_watch) {
            events = m_watch->Events();
            m_watch->AcceptDone(handle >= 0);
        }
    }
    if (handle < 0) return Fail(err);
    // The listener's lock is free by now, so the locks of the two sockets are never held together
    // here. The new socket starts with the events the listener had selected.
    if (connected.m_hSocket != INVALID_SOCKET) connected.Close();
    return connected.OpenHandle(handle, CSocketWatch::Role::Connected, events);
}

void CASocket::Close() {
    CloseHandle();
}

// Releases the handle without any subclass behaviour; a second call finds no handle and does
// nothing.
void CASocket::CloseHandle() {
    std::lock_guard lock(m_handleLock);
    SOCKET handle = m_hSocket;
    if (handle == INVALID_SOCKET) return;
    if (m_watch) {
        m_watch->Stop(true);
        // A copy of its own keeps the sink alive, as the watch that refers to it is moved away in
        // the call below.
        std::shared_ptr<CSocketSink> sink = m_watch->Sink();
        // Out of the map before the number is free for reuse.
        sink->Kill(handle, this, std::move(m_watch));
    }
    // Closed under the lock, so no other call on this object can use the number after it passes to
    // another socket.
    close(handle);
    m_hSocket = INVALID_SOCKET;
    m_peer = sockaddr_in{};
}

WPARAM CASocket::GetNoticeKey() const {
    std::lock_guard lock(m_handleLock);
    return m_watch ? m_watch->Key() : 0;
}

// Queues a notice by hand in the form the window expects. For FD_READ the watch is told first, and
// the lock keeps TakeNotice from handling the message before that.
bool CASocket::PostNotice(int event, int error) {
    std::lock_guard lock(m_handleLock);
    if (!m_watch) return false;
    if (event == FD_READ) m_watch->ReadMaybe();
    return m_watch->Sink()->Post(WM_SOCKET_NOTIFY, m_watch->Key(), WSAMAKESELECTREPLY(event, error));
}

void CASocket::NoteReadOutside(bool drained) {
    std::lock_guard lock(m_handleLock);
    if (m_watch) m_watch->ReadOutside(drained);
}

void CASocket::StopWatching() {
    std::lock_guard lock(m_handleLock);
    if (m_watch) m_watch->Stop();
}

void CASocket::NoteWriteBlocked() {
    std::lock_guard lock(m_handleLock);
    // The mark is taken now, not before a send as in SendToHelper, so room that came back earlier
    // is not noticed.
    if (m_watch) m_watch->WriteBlocked(m_watch->WriteMark());
}

bool CASocket::TakeNotice(int event, bool& unchecked) {
    std::lock_guard lock(m_handleLock);
    // Set first, so the caller gets a defined value even without a watch, when a leftover notice
    // is turned down.
    unchecked = false;
    return m_watch && m_watch->TakeNotice(event, unchecked);
}

void CASocket::NoticeHandled() {
    std::lock_guard lock(m_handleLock);
    if (m_watch) m_watch->NoticeHandled();
}

bool CASocket::HasPeerEnded() const {
    std::lock_guard lock(m_handleLock);
    return m_watch && m_watch->PeerEnded();
}

// The choice stays with the object: OpenHandle passes it to each later watch, so it outlasts a
// Close.
void CASocket::FindEndByReading() {
    m_endByReading = true;
    // Without a handle the watch made when one opens takes it; only this thread opens one.
    if (m_hSocket == INVALID_SOCKET) return;
    std::lock_guard lock(m_handleLock);
    if (m_watch) m_watch->FindEndByReading();
}

// Searches the calling thread's sink, so a socket opened on another thread is not found, nor
// anything on a thread without a sink.
CASocket* CASocket::LookupSocketHandle(SOCKET handle) {
    CSocketSink* sink = CSocketSink::OfThisThread();
    return sink ? sink->Lookup(handle) : nullptr;
}

bool CASocket::IsKnownNotice(WPARAM key) {
    CSocketSink* sink = CSocketSink::OfThisThread();
    return sink && sink->IsKnown(key);
}

HWND CASocket::GetNotificationWindow() {
    CSocketSink* sink = CSocketSink::OfThisThread();
    return sink ? sink->Window() : 0;
}
