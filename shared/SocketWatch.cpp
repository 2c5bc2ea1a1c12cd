/*
 * Turns epoll reports into socket notices and arms the watch again afterwards. OnFdReady picks the
 * notice by role, posts it through the sink and switches that event's flag off; later calls such
 * as ReadDone or WriteBlocked switch it on, and ArmLocked then asks the kernel for what is
 * enabled. One mutex covers role, flags and armed set, because those calls may come from other
 * threads while the loop reports. Stop ends the cycle for good.
 */
#include "shared/SocketWatch.h"

#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>

#include "shared/ASocket.h"
#include "shared/SocketSink.h"

namespace {

std::atomic<uint32_t> s_lastGeneration{0};

// Generation 2 on handle 5 gives 0x0000000200000005. When a closed handle's number is used again,
// the new watch has another generation, so the sink drops notices still queued for the old one.
// Zero is skipped when the counter wraps.
WPARAM NewKey(int fd) {
    uint32_t generation;
    do {
        generation = ++s_lastGeneration;
    } while (generation == 0);
    return (static_cast<WPARAM>(generation) << 32) | static_cast<uint32_t>(fd);
}

// Reading SO_ERROR also clears it, so a second call finds 0 unless a new error came up.
int PendingError(int fd) {
    int err = 0;
    socklen_t length = sizeof err;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &length) < 0) err = errno;
    return SocketErrorFromErrno(err);
}

bool HasUnreadData(int fd) {
    int count = 0;
    return ioctl(fd, FIONREAD, &count) == 0 && count > 0;
}

constexpr uint32_t kHangUp = EPOLLHUP | EPOLLERR;

}  // namespace

CSocketWatch::CSocketWatch(std::shared_ptr<CSocketSink> sink, int fd, Role role)
    : m_sink(std::move(sink)), m_fd(fd), m_key(NewKey(fd)), m_role(role) {
    // Registered at once on the owning thread, so that any thread may re-arm it later. Nothing is
    // enabled yet; a hang-up reported meanwhile is dropped without re-arming.
    std::lock_guard lock(m_mutex);
    m_token = WatchFd(m_fd, EPOLLONESHOT, this);
}

CSocketWatch::~CSocketWatch() {
    Stop();
}

long CSocketWatch::Events() const {
    std::lock_guard lock(m_mutex);
    return m_events;
}

bool CSocketWatch::IsRegistered() const {
    std::lock_guard lock(m_mutex);
    return m_token != 0;
}

bool CSocketWatch::IsDatagram() const {
    std::lock_guard lock(m_mutex);
    return m_role == Role::Datagram;
}

void CSocketWatch::Select(long events) {
    std::lock_guard lock(m_mutex);
    m_events = events;
    // Selecting anew enables each event again, so a condition that already holds is reported once
    // more.
    m_readOn = m_writeOn = m_acceptOn = true;
    ArmLocked();
}

void CSocketWatch::SetRole(Role role) {
    std::lock_guard lock(m_mutex);
    m_role = role;
    m_readOn = m_writeOn = m_acceptOn = true;
    ArmLocked();
}

void CSocketWatch::ReadDone(int error) {
    std::lock_guard lock(m_mutex);
    // The failed receive has already used up the socket's pending error; keeping it here lets the
    // close notice still carry it.
    if (error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAETIMEDOUT) m_closeError = error;
    m_readOn = true;
    ArmLocked();
}

void CSocketWatch::WriteBlocked() {
    std::lock_guard lock(m_mutex);
    m_writeOn = true;
    ArmLocked();
}

void CSocketWatch::AcceptDone() {
    std::lock_guard lock(m_mutex);
    m_acceptOn = true;
    ArmLocked();
}

void CSocketWatch::Stop() {
    // Waiting for the mutex lets a report in progress finish before the watch is removed.
    std::lock_guard lock(m_mutex);
    if (m_stopped) return;
    m_stopped = true;
    if (m_token) UnwatchFd(m_token);
}

uint32_t CSocketWatch::WantedLocked() const {
    uint32_t wanted = 0;
    switch (m_role) {
        case Role::Connecting:
            return EPOLLOUT;
        case Role::Connected:
            // With only FD_CLOSE selected the read side is still watched, but no longer once the
            // close has come up.
            if (m_readOn && ((m_events & FD_READ) || ((m_events & FD_CLOSE) && m_closeDue)))
                wanted |= EPOLLIN | EPOLLRDHUP;
            if (m_writeOn && (m_events & FD_WRITE)) wanted |= EPOLLOUT;
            return wanted;
        case Role::Datagram:
            if (m_readOn && (m_events & FD_READ)) wanted |= EPOLLIN;
            if (m_writeOn && (m_events & FD_WRITE)) wanted |= EPOLLOUT;
            return wanted;
        case Role::Listening:
            return m_acceptOn && (m_events & FD_ACCEPT) ? uint32_t{EPOLLIN} : 0u;
        case Role::Unconnected:
        case Role::Failed:
            return 0;
    }
    return 0;
}

void CSocketWatch::ArmLocked() {
    if (m_stopped || !m_token) return;
    uint32_t wanted = WantedLocked();
    // With IN and OUT armed, wanting only IN changes nothing; with IN armed, wanting both re-arms.
    // An extra armed event is filtered by the flags in OnFdReady.
    if ((wanted & ~m_armed) == 0) return;  // already watched (or nothing to watch)
    if (ModifyFdWatch(m_token, wanted | EPOLLONESHOT)) m_armed = wanted;
}

bool CSocketWatch::PostLocked(int event, int error) {
    if (!(m_events & event)) return false;
    return m_sink->Post(WM_SOCKET_NOTIFY, m_key, WSAMAKESELECTREPLY(event, error));
}

void CSocketWatch::OnFdReady(uint32_t events) {
    std::lock_guard lock(m_mutex);
    if (m_stopped) return;
    m_armed = 0;  // one-shot: the kernel disarmed the watch
    bool progressed = false;
    switch (m_role) {
        case Role::Connecting:
            if (events & (EPOLLOUT | kHangUp)) {
                int error = PendingError(m_fd);
                // FD_CONNECT is posted ahead of the role change, which lets the same report post
                // FD_WRITE after it.
                PostLocked(FD_CONNECT, error);
                m_role = error == 0 ? Role::Connected : Role::Failed;
                m_readOn = m_writeOn = true;  // FD_WRITE follows below
                progressed = true;
            }
            break;
        case Role::Listening:
            if ((events & EPOLLIN) && m_acceptOn) {
                m_acceptOn = false;
                progressed = PostLocked(FD_ACCEPT, 0);
            }
            break;
        case Role::Connected:
            if (m_readOn && (events & (EPOLLIN | EPOLLRDHUP | kHangUp))) {
                // Data first: the close is reported only once the reader has drained the socket.
                // Either way the next report waits for the next read.
                bool hangUp = (events & (EPOLLRDHUP | kHangUp)) != 0;
                m_readOn = false;
                // Ten bytes followed by a close: the first report posts FD_READ, and once they are
                // read the next finds nothing unread and posts FD_CLOSE.
                if (!hangUp || HasUnreadData(m_fd)) {
                    progressed = PostLocked(FD_READ, 0);
                } else if (m_closeDue) {
                    int error = PendingError(m_fd);
                    m_closeDue = false;
                    PostLocked(FD_CLOSE, error ? error : m_closeError);
                    progressed = true;
                }
            }
            break;
        case Role::Datagram:
            // An error counts as readable so that a receive can collect it; the flag stays on if
            // nothing was posted.
            if (m_readOn && (events & (EPOLLIN | EPOLLERR)) && PostLocked(FD_READ, 0)) {
                m_readOn = false;
                progressed = true;
            }
            break;
        case Role::Unconnected:
        case Role::Failed:
            break;
    }
    bool writable = m_role == Role::Connected || m_role == Role::Datagram;
    if (writable && m_writeOn && (events & EPOLLOUT) && PostLocked(FD_WRITE, 0)) {
        m_writeOn = false;
        progressed = true;
    }
    // A hang-up nobody can take now would be reported again at once; the next call that
    // re-enables an event arms the watch again.
    if (progressed || !(events & kHangUp)) ArmLocked();
}
