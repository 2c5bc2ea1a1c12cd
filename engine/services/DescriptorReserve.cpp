#include "engine/services/DescriptorReserve.h"

#include <sys/resource.h>

#include <algorithm>

#include "platform/Format.h"

CDescriptorReserve& CDescriptorReserve::Instance() {
    static CDescriptorReserve* reserve = [] {
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        return new CDescriptorReserve(static_cast<size_t>(limit.rlim_cur));
    }();
    return *reserve;
}

CDescriptorReserve::CDescriptorReserve(size_t limit, size_t kept)
    : m_capacity(limit > kept + kPerSession ? limit - kept : kPerSession),
      // Some room before accepting goes on, so that it does not stop and go with every session.
      m_resumeBelow(m_capacity - std::max(kPerSession, m_capacity / 16) + 1) {}

void CDescriptorReserve::SetReport(std::function<void(const std::string& text)> report) {
    std::lock_guard lock(m_lock);
    m_report = std::move(report);
}

bool CDescriptorReserve::TakeIfFree() {
    return !m_anyWaiting.load() && TryTakeMore(kPerSession);
}

bool CDescriptorReserve::TryTakeMore(size_t count) {
    size_t used = m_inUse.load();
    while (used + count <= m_capacity)
        if (m_inUse.compare_exchange_weak(used, used + count)) return true;
    return false;
}

bool CDescriptorReserve::TakeOrWait(std::function<void()> resume) {
    std::function<void(const std::string& text)> report;
    {
        std::lock_guard lock(m_lock);
        // Under the lock the waiting flag mirrors the queue: a share is taken only if none waits.
        if (TakeIfFree()) return true;
        m_waiting.push_back(std::move(resume));
        m_anyWaiting = true;
        if (m_waiting.size() == 1) report = m_report;
    }
    if (report)
        report(
            Format("Sessions hold %zu descriptors, all but the reserve: no more "
                   "connections are accepted until some end",
                   m_inUse.load()));
    // A share given back meanwhile found no waiter (all threads see the count and the note in one
    // order): its resume, if due, is made here.
    ResumeIfRoom();
    return false;
}

void CDescriptorReserve::Give(size_t count) {
    for (size_t used = m_inUse.load(); used > 0;)
        if (m_inUse.compare_exchange_weak(used, used - std::min(used, count))) break;
    if (m_anyWaiting.load()) ResumeIfRoom();
}

void CDescriptorReserve::ResumeIfRoom() {
    std::vector<std::function<void()>> resumes;
    std::function<void(const std::string& text)> report;
    {
        std::lock_guard lock(m_lock);
        if (m_waiting.empty() || m_inUse.load() >= m_resumeBelow) return;
        resumes.swap(m_waiting);
        m_anyWaiting = false;
        report = m_report;
    }
    if (report) report("Sessions ended: connections are accepted again");
    for (auto& resume : resumes)
        resume();
}
