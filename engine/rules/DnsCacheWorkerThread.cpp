#include "engine/rules/DnsCacheWorkerThread.h"

#include <algorithm>

#include "engine/rules/DnsCache.h"
#include "platform/Time.h"

CDnsCacheWorkerThread::CDnsCacheWorkerThread(CDnsCache& cache, std::function<void()> periodicJobs,
                                             DWORD jobPeriod)
    : m_cache(cache), m_periodicJobs(std::move(periodicJobs)), m_jobPeriod(jobPeriod) {
    m_bAutoDelete = FALSE;  // the cache deletes it once its exit event is set
}

int CDnsCacheWorkerThread::Run() {
    DWORD lastJobs = GetTickCount();
    size_t cursor = 0;
    size_t fruitless = 0;  // steps since the last removal
    while (m_running) {
        if (TicksSince(lastJobs) >= m_jobPeriod) {
            lastJobs = GetTickCount();
            if (m_periodicJobs) m_periodicJobs();
        }
        fruitless = m_cache.Upkeep(cursor) ? 0 : fruitless + 1;
        DWORD wait = kStepWait;
        if (fruitless >= m_cache.GetCount()) {
            // Every entry was looked at since the last removal: nothing goes before the soonest
            // expiry, and new entries go later still.
            fruitless = 0;
            DWORD sinceJobs = TicksSince(lastJobs);
            DWORD untilJobs = sinceJobs >= m_jobPeriod ? 0 : m_jobPeriod - sinceJobs;
            wait = std::max(kStepWait, std::min(untilJobs, m_cache.MillisecondsToNextExpiry()));
        }
        if (m_running) m_event.Lock(wait);
    }
    return ExitInstance();
}

void CDnsCacheWorkerThread::Stop() {
    m_running = false;
    m_event.SetEvent();
}
