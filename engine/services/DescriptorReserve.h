// The descriptors the process may spend on proxied sessions: all but a reserve, so that the
// configuration server, data saves and logs always get theirs. A listener takes one session's share
// before it accepts; while only the reserve is left, listeners stop accepting (one log line) and are
// told to go on (one log line) once ending sessions have freed some shares.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class CDescriptorReserve {
  public:
    // At most what one session holds: its two sockets, the relay's two pipes, its thread's epoll set.
    static constexpr size_t kPerSession = 7;
    static constexpr size_t kReserve = 256;

    // The process's, sized on first use from its descriptor limit.
    static CDescriptorReserve& Instance();
    explicit CDescriptorReserve(size_t limit);

    // One session's share; false while only the reserve is left: the resume made by `makeResume`
    // is then called once, without a lock, when accepting may go on: on the thread that freed the
    // share, or on the caller's when one came free meanwhile. Most takes find a share free without
    // a lock, and make no resume.
    template <class MakeResume>
    bool TryTake(MakeResume&& makeResume) {
        return TakeIfFree() || TakeOrWait(makeResume());
    }
    void Give();
    size_t Capacity() const { return m_capacity; }
    // Where the two log lines go.
    void SetReport(std::function<void(const std::string& text)> report);

  private:
    // A share, when one is left and nobody waits for one.
    bool TakeIfFree();
    // Takes a share under the lock, or else queues `resume` (the first queued logs the stop).
    bool TakeOrWait(std::function<void()> resume);
    // Calls the queued resumes (and logs the restart) once few enough shares are in use.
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
