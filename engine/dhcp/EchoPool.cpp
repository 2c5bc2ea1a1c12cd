/*
 * Tests addresses on worker threads: Submit queues a job, and Work takes jobs in order, pings with
 * the mutex released and calls the callback.
 */
#include "engine/dhcp/EchoPool.h"

namespace dhcp {

CEchoPool::CEchoPool(Done done, int timeoutMs, size_t maxThreads)
    : m_done(std::move(done)), m_timeoutMs(timeoutMs), m_maxThreads(maxThreads) {}

CEchoPool::~CEchoPool() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_jobs.clear();
    }
    m_wake.notify_all();
    // Joined with the mutex released, since a worker must take it again to see m_stopping and
    // return.
    for (std::thread& thread : m_threads)
        thread.join();
}

void CEchoPool::Submit(uint64_t token, uint32_t address) {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back({token, address});
        // A woken thread counts as idle until it runs, so the whole queue is compared: one idle
        // thread and two jobs start another.
        if (m_idle < m_jobs.size() && m_threads.size() < m_maxThreads)
            m_threads.emplace_back(&CEchoPool::Work, this);
    }
    m_wake.notify_one();
}

void CEchoPool::Work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idle;
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        --m_idle;
        if (m_stopping) return;
        Job job = m_jobs.front();
        m_jobs.pop_front();
        lock.unlock();
        bool answered = m_echo.Ping(job.address, m_timeoutMs);
        m_done(job.token, answered);
        lock.lock();
    }
}

}  // namespace dhcp
