// The descriptors the process may spend on proxied sessions: all but a reserve, so that the
// configuration server, data saves and logs always get theirs. A listener takes one session's share
// before it accepts; while only the reserve is left, listeners stop accepting (one log line) and are
// told to go on (one log line) once ending sessions have freed some shares.
#pragma once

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

    // One session's share; false while only the reserve is left: `resume` is then called once,
    // without a lock and on the thread that freed the share, when accepting may go on.
    bool TryTake(std::function<void()> resume);
    void Give();
    size_t Capacity() const { return m_capacity; }
    // Where the two log lines go.
    void SetReport(std::function<void(const std::string& text)> report);

  private:
    const size_t m_capacity;
    const size_t m_resumeBelow;
    std::mutex m_lock;
    size_t m_inUse = 0;
    std::vector<std::function<void()>> m_waiting;
    std::function<void(const std::string& text)> m_report;
};
