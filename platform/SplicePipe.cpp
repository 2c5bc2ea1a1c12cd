#include "platform/SplicePipe.h"

#include <fcntl.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace {
// Bytes handed to a socket per call. Which size carries a bulk stream faster depends on the machine:
// where system calls and interrupt toggles are cheap, short sends taken in turns with reads win by
// 15-30% (the receiver's acknowledgements are handled on its own CPU instead of queueing behind this
// socket's lock); in virtual machines where they are dear, long sends win by up to 2x. Each stream
// times both on its first bytes, in alternating spans, and keeps the faster. The spans are short: the
// slower size carries half of them, which a 100 MiB download would feel with longer ones.
constexpr size_t kDrainChunks[] = {16384, 524288};
constexpr size_t kProbeSpanBytes = 2 << 20;
constexpr int kProbeSpans = 6;
}  // namespace

CSplicePipe::~CSplicePipe() {
    Release();
}

void CSplicePipe::Release() {
    // A pipe that still holds bytes would hand them to the next stream that takes it.
    if (m_buffered > 0)
        CPipePool::Close(m_pipe);
    else
        CPipePool::Give(m_pipe);
    m_buffered = 0;
}

void CSplicePipe::GiveBackIfEmpty() {
    if (m_buffered > 0 || m_pipe.read < 0) return;
    int saved = errno;
    CPipePool::Give(m_pipe);
    errno = saved;
}

void CSplicePipe::TimeDrained(size_t bytes) {
    auto now = std::chrono::steady_clock::now();
    if (m_spanBytes == 0) m_spanStart = now;
    m_spanBytes += bytes;
    if (m_spanBytes < kProbeSpanBytes) return;
    // Bytes per nanosecond; the best span of each size counts, so that a pause of the source or a
    // slow spell of the machine in one span decides nothing.
    double rate = static_cast<double>(m_spanBytes) /
                  static_cast<double>(std::max<int64_t>(1, (now - m_spanStart).count()));
    double& best = m_bestRate[m_probedSpans % 2];
    best = std::max(best, rate);
    m_spanBytes = 0;
    ++m_probedSpans;
}

size_t CSplicePipe::DrainChunk() const {
    if (m_probedSpans < kProbeSpans) return kDrainChunks[m_probedSpans % 2];
    return kDrainChunks[m_bestRate[1] > m_bestRate[0] ? 1 : 0];
}

long CSplicePipe::FillFrom(int fd) {
    if (m_pipe.read < 0 && !CPipePool::Take(m_pipe)) return -1;
    if (m_buffered >= m_pipe.capacity) {
        errno = EAGAIN;
        return -1;
    }
    ssize_t moved = splice(fd, nullptr, m_pipe.write, nullptr, m_pipe.capacity - m_buffered,
                           SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
    if (moved > 0) {
        m_buffered += static_cast<size_t>(moved);
        m_carried = true;
    }
    GiveBackIfEmpty();
    return moved;
}

long CSplicePipe::DrainTo(int fd) {
    if (m_buffered == 0) return 0;
    // A splice into a socket whose peer has gone raises SIGPIPE (it cannot say MSG_NOSIGNAL): the
    // draining thread keeps it blocked, so the error comes back as EPIPE.
    thread_local bool sigpipeBlocked = false;
    if (!sigpipeBlocked) {
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        sigpipeBlocked = true;
    }
    ssize_t moved = splice(m_pipe.read, nullptr, fd, nullptr, std::min(m_buffered, DrainChunk()),
                           SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
    if (moved > 0) {
        m_buffered -= static_cast<size_t>(moved);
        if (m_probedSpans < kProbeSpans) TimeDrained(static_cast<size_t>(moved));
    }
    GiveBackIfEmpty();
    return moved;
}
