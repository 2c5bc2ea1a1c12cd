// The descriptors the process may spend on proxied sessions: all but a reserve, so that the
// configuration server, data saves, logs and the connection loops' own wake-up and epoll
// descriptors always get theirs. It counts what is held at the moment: a listener takes a session's
// two sockets before it accepts, and whoever opens more for a session (an outgoing datagram socket,
// relay pipes, a data connection) takes them while it holds them. While only the reserve is left,
// listeners stop accepting (one log line) and are told to go on (one log line) once ending sessions
// have given some back.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class CDescriptorReserve {
  public:
    // What an accepted session holds for as long as it lasts: its client's socket and its server's.
    static constexpr size_t kPerSession = 2;
    static constexpr size_t kReserve = 256;

    // The process's, sized on first use from its descriptor limit.
    static CDescriptorReserve& Instance();
    // All of `limit` but `kept`.
    explicit CDescriptorReserve(size_t limit, size_t kept = kReserve);

    // A session's descriptors; false while only the reserve is left: the resume made by `makeResume`
    // is then called once, without a lock, when accepting may go on: on the thread that freed the
    // share, or on the caller's when one came free meanwhile. Most takes find a share free without
    // a lock, and make no resume.
    template <class MakeResume>
    bool TryTake(MakeResume&& makeResume) {
        return TakeIfFree() || TakeOrWait(makeResume());
    }
    // `count` descriptors more, when that leaves the reserve whole; never waits.
    bool TryTakeMore(size_t count);
    void Give(size_t count = kPerSession);
    // In descriptors.
    size_t Capacity() const { return m_capacity; }
    size_t InUse() const { return m_inUse.load(); }
    // Where the two log lines go.
    void SetReport(std::function<void(const std::string& text)> report);

  private:
    // A session's descriptors, when they are left and nobody waits for them.
    bool TakeIfFree();
    // Takes them under the lock, or else queues `resume` (the first queued logs the stop).
    bool TakeOrWait(std::function<void()> resume);
    // Calls the queued resumes (and logs the restart) once few enough descriptors are in use.
    void ResumeIfRoom();

    const size_t m_capacity;
    const size_t m_resumeBelow;
    std::mutex m_lock;
    std::atomic<size_t> m_inUse{0};
    // Set while resumes are queued (written under the lock).
    std::atomic<bool> m_anyWaiting{false};
    std::vector<std::function<void()>> m_waiting;
    std::function<void(const std::string& text)> m_report;
};
