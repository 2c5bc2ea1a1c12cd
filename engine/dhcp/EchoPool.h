// ICMP echo tests of candidate addresses, off the DHCP service's thread: each test waits up to its
// time-out, so tests of different clients run side by side on threads made as the load asks for
// them. Idle threads wait on a condition and cost nothing.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/link/IcmpEcho.h"

namespace dhcp {

class CEchoPool {
  public:
    // Runs on a pool thread when a test ends; `address` in network order.
    using Done = std::function<void(uint64_t token, bool answered)>;

    CEchoPool(Done done, int timeoutMs, size_t maxThreads);
    // Waits for the tests under way; queued ones are dropped.
    ~CEchoPool();

    void Submit(uint64_t token, uint32_t address);

  private:
    struct Job {
        uint64_t token;
        uint32_t address;
    };
    void Work();

    Done m_done;
    int m_timeoutMs;
    size_t m_maxThreads;
    CIcmpEcho m_echo;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    std::vector<std::thread> m_threads;
    size_t m_idle = 0;
    bool m_stopping = false;
};

}  // namespace dhcp
