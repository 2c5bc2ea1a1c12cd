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

CDescriptorReserve::CDescriptorReserve(size_t limit)
    : m_capacity(limit > kReserve + kPerSession ? (limit - kReserve) / kPerSession : 1),
      // Some room before accepting goes on, so that it does not stop and go with every session.
      m_resumeBelow(m_capacity - std::max<size_t>(1, m_capacity / 16) + 1) {}

void CDescriptorReserve::SetReport(std::function<void(const std::string& text)> report) {
    std::lock_guard lock(m_lock);
    m_report = std::move(report);
}

bool CDescriptorReserve::TryTake(std::function<void()> resume) {
    std::function<void(const std::string& text)> report;
    {
        std::lock_guard lock(m_lock);
        if (m_waiting.empty() && m_inUse < m_capacity) {
            ++m_inUse;
            return true;
        }
        m_waiting.push_back(std::move(resume));
        if (m_waiting.size() > 1) return false;
        report = m_report;
    }
    if (report)
        report(
            Format("%zu sessions hold all descriptors but the reserve: no more "
                   "connections are accepted until some end",
                   m_capacity));
    return false;
}

void CDescriptorReserve::Give() {
    std::vector<std::function<void()>> resumes;
    std::function<void(const std::string& text)> report;
    {
        std::lock_guard lock(m_lock);
        if (m_inUse > 0) --m_inUse;
        if (m_waiting.empty() || m_inUse >= m_resumeBelow) return;
        resumes.swap(m_waiting);
        report = m_report;
    }
    if (report) report("Sessions ended: connections are accepted again");
    for (auto& resume : resumes)
        resume();
}
