#include "shared/socketcore/SocketWatch.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <utility>

#include "platform/IdCounter.h"
#include "shared/socketcore/ASocket.h"
#include "shared/socketcore/SocketSink.h"

namespace {

CIdCounter s_generations;

WPARAM NewKey(int fd) {
    return (static_cast<WPARAM>(s_generations.Next()) << 32) | static_cast<uint32_t>(fd);
}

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

bool PollsReadable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & (POLLIN | POLLERR));
}

bool IsConnectionEnd(int error) {
    return error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAETIMEDOUT;
}

constexpr uint32_t kEverything = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;

}  // namespace

// Registered once, on the owning thread, whose loop alone reports: none comes before the
// constructor has returned. Nothing is selected yet, so the first reports are only kept.
CSocketWatch::CSocketWatch(std::shared_ptr<CSocketSink> sink, int fd, Role role, bool endByReading)
    : m_sink(std::move(sink)),
      m_fd(fd),
      m_key(NewKey(fd)),
      m_token(WatchFd(fd, kEverything, this)),
      m_role(role),
      m_endByReading(endByReading) {}

CSocketWatch::~CSocketWatch() {
    // No other thread touches a watch being destroyed: one stopped there was handed over since.
    if (!m_stopped && m_token) UnwatchFd(m_token, false);
}

long CSocketWatch::Events() const {
    std::lock_guard lock(m_mutex);
    return m_events;
}

bool CSocketWatch::IsDatagram() const {
    std::lock_guard lock(m_mutex);
    return m_role == Role::Datagram;
}

bool CSocketWatch::PeerEnded() const {
    std::lock_guard lock(m_mutex);
    return m_hungUp && !m_errored && m_closeError == 0;
}

void CSocketWatch::Select(long events) {
    std::lock_guard lock(m_mutex);
    m_events = events;
    m_readOn = m_writeOn = m_acceptOn = true;
    // Only the kernel knows whether what was reported still holds.
    if (m_readable == Ready::Yes) m_readable = Ready::Maybe;
    UpdateLocked();
}

void CSocketWatch::ResetReadinessLocked() {
    // What was reported belonged to the socket's earlier state; the change of state brings a
    // report of its own.
    m_readable = Ready::No;
    m_writable = m_hungUp = m_hungUpBothWays = m_errored = false;
}

void CSocketWatch::SetRole(Role role) {
    std::lock_guard lock(m_mutex);
    if (role != m_role) ResetReadinessLocked();
    m_role = role;
    m_readOn = m_writeOn = m_acceptOn = true;
    UpdateLocked();
}

void CSocketWatch::ReadDone(long result, int asked, int error, bool peek) {
    std::lock_guard lock(m_mutex);
    m_readOn = true;
    m_readSinceTake = true;
    if (result < 0) {
        if (IsConnectionEnd(error)) {
            m_closeError = error;
            m_hungUp = true;
        }
        m_readable = Ready::No;
    } else if (m_role == Role::Datagram) {
        // Another datagram may wait; a read of nothing took an empty one.
        m_readable = Ready::Maybe;
    } else if (asked == 0) {
        // Says nothing about what is left.
    } else if (result == 0) {
        m_readable = Ready::No;
        m_hungUp = true;
    } else if (peek) {
        m_readable = Ready::Yes;
    } else {
        // A stream read that did not fill the buffer took everything there was.
        m_readable = result < asked ? Ready::No : Ready::Maybe;
    }
    UpdateLocked();
}

void CSocketWatch::ReadOutside(bool drained) {
    std::lock_guard lock(m_mutex);
    m_readSinceTake = true;
    if (m_role == Role::Listening)
        m_acceptOn = true;
    else
        m_readOn = true;
    m_readable = drained ? Ready::No : Ready::Maybe;
    UpdateLocked();
}

void CSocketWatch::ReadMaybe() {
    std::lock_guard lock(m_mutex);
    if (m_readable == Ready::No) m_readable = Ready::Maybe;
}

void CSocketWatch::FindEndByReading() {
    std::lock_guard lock(m_mutex);
    m_endByReading = true;
}

uint64_t CSocketWatch::WriteMark() const {
    std::lock_guard lock(m_mutex);
    return m_writeEdges;
}

void CSocketWatch::WriteBlocked(uint64_t mark) {
    std::lock_guard lock(m_mutex);
    m_writeOn = true;
    // A report that came in since the send was taken means room came back meanwhile.
    if (m_writeEdges == mark) m_writable = false;
    UpdateLocked();
}

void CSocketWatch::AcceptDone(bool gotOne) {
    std::lock_guard lock(m_mutex);
    m_acceptOn = true;
    m_readable = gotOne ? Ready::Maybe : Ready::No;
    UpdateLocked();
}

void CSocketWatch::Stop(bool closing) {
    std::lock_guard lock(m_mutex);
    if (m_stopped) return;
    m_stopped = true;
    if (m_token) UnwatchFd(m_token, closing);
}

bool CSocketWatch::TakeNotice(int event, bool& unchecked) {
    std::lock_guard lock(m_mutex);
    m_readPosted = false;
    m_unchecked = unchecked = false;
    if (m_stopped) return false;
    bool stream = m_role == Role::Connected;
    if (m_readable == Ready::Maybe) {
        if (stream && event == FD_READ && m_endByReading) {
            // The handler's read finds out; NoticeHandled asks only if it did not read.
            m_readable = Ready::Yes;
            m_unchecked = unchecked = true;
        } else {
            m_readable = (stream ? HasUnreadData(m_fd) : PollsReadable(m_fd)) ? Ready::Yes : Ready::No;
        }
    }
    if (m_readable == Ready::Yes) {
        m_readSinceTake = false;
        return true;
    }
    // Read empty since the notice was posted: the next report may come (a close among them).
    if (event == FD_ACCEPT)
        m_acceptOn = true;
    else
        m_readOn = true;
    UpdateLocked();
    return false;
}

void CSocketWatch::NoticeHandled() {
    std::lock_guard lock(m_mutex);
    if (!std::exchange(m_unchecked, false) || m_stopped || m_readSinceTake) return;
    if (HasUnreadData(m_fd)) return;  // the handler reads it later
    m_readable = Ready::No;
    m_readOn = true;
    UpdateLocked();
}

bool CSocketWatch::PostLocked(int event, int error) {
    if (!(m_events & event)) return false;
    LPARAM notice = WSAMAKESELECTREPLY(event, error);
    // Asked under the lock: a notice posted before this one (by this thread or another) goes first.
    if (m_due && !m_due->set && m_sink->Window() && MayRouteNow()) {
        m_due->notice = notice;
        m_due->set = true;
        return true;
    }
    return m_sink->Post(WM_SOCKET_NOTIFY, m_key, notice);
}

void CSocketWatch::UpdateLocked() {
    if (m_stopped) return;
    switch (m_role) {
        case Role::Connecting: {
            if (!m_writable && !m_hungUp && !m_errored) return;
            // The peer's end alone (EPOLLRDHUP) means the connection was made.
            int error = m_hungUpBothWays || m_errored ? PendingError(m_fd) : 0;
            m_role = error == 0 ? Role::Connected : Role::Failed;
            m_readOn = m_writeOn = true;
            // EPOLLIN holds past the end: what this report said of it tells nothing.
            if (m_hungUp && m_role == Role::Connected) m_readable = ReadableAtEndLocked(false);
            PostLocked(FD_CONNECT, error);
            if (m_role == Role::Failed) return;
            // A completed connect is writable: FD_WRITE comes next, before a read or a close that
            // the same report brought.
            if (m_writable && (m_events & FD_WRITE)) {
                m_writeOn = false;
                PostLocked(FD_WRITE, 0);
            }
            [[fallthrough]];
        }
        case Role::Connected:
            // Data first: the close is reported only once the reader has drained the socket.
            if (m_readOn && m_readable != Ready::No && (m_events & FD_READ)) {
                m_readOn = false;
                if (!m_readPosted) m_readPosted = PostLocked(FD_READ, 0);
            } else if (m_readOn && m_readable == Ready::No && m_hungUp && m_closeDue &&
                       (m_events & FD_CLOSE)) {
                m_readOn = false;
                m_closeDue = false;
                int error = m_errored ? PendingError(m_fd) : 0;
                PostLocked(FD_CLOSE, error ? error : m_closeError);
            }
            break;
        case Role::Datagram:
            if (m_readOn && m_readable != Ready::No && (m_events & FD_READ)) {
                m_readOn = false;
                if (!m_readPosted) m_readPosted = PostLocked(FD_READ, 0);
            }
            break;
        case Role::Listening:
            if (m_acceptOn && m_readable != Ready::No && (m_events & FD_ACCEPT)) {
                m_acceptOn = false;
                if (!m_readPosted) m_readPosted = PostLocked(FD_ACCEPT, 0);
            }
            return;
        case Role::Unconnected:
        case Role::Failed:
            return;
    }
    if (m_writeOn && m_writable && (m_events & FD_WRITE)) {
        m_writeOn = false;
        PostLocked(FD_WRITE, 0);
    }
}

void CSocketWatch::OnFdReady(uint32_t events) {
    Due due;
    HWND hwnd = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped) return;
        m_due = &due;
        TakeReportLocked(events);
        m_due = nullptr;
        if (due.set) hwnd = m_sink->Window();
    }
    // Handled here, as the loop would handle it next, and never under the lock. The handler may
    // close the socket and free this watch.
    if (due.set) RouteNow(MSG{hwnd, WM_SOCKET_NOTIFY, m_key, due.notice, 0});
}

CSocketWatch::Ready CSocketWatch::ReadableAtEndLocked(bool dataKnown) const {
    // Data known to wait needs no question. An owner that reads to the end finds out by reading;
    // for the others only the kernel's count says whether data came before the end.
    if (dataKnown) return Ready::Yes;
    if (m_endByReading && (m_events & FD_READ) && !m_errored) return Ready::Maybe;
    return HasUnreadData(m_fd) ? Ready::Yes : Ready::No;
}

void CSocketWatch::TakeReportLocked(uint32_t events) {
    // Each report carries the whole present state, whichever change woke it.
    if (events & EPOLLERR) m_errored = true;
    if (events & EPOLLOUT) {
        m_writable = true;
        ++m_writeEdges;
    }
    bool end = (events & (EPOLLRDHUP | EPOLLHUP)) != 0;
    if (events & EPOLLHUP) m_hungUpBothWays = true;
    if (m_role == Role::Connected && end) {
        // Past the end EPOLLIN always holds: decided once, when the end is first seen.
        if (!m_hungUp) m_readable = ReadableAtEndLocked(m_readable == Ready::Yes);
        m_hungUp = true;
    } else {
        if (end) m_hungUp = true;
        uint32_t readable = m_role == Role::Datagram ? EPOLLIN | EPOLLERR : EPOLLIN;
        if (events & readable) m_readable = Ready::Yes;
    }
    UpdateLocked();
}
