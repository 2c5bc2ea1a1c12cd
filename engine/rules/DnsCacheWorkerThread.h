// The DNS cache's background thread: one expiry step per round, then a wait of up to 100 ms on its
// event; after a whole pass that removed nothing it sleeps until an entry can expire or the
// periodic jobs are due. The jobs (the engine's periodic saves) run every period.
#pragma once

#include <atomic>
#include <functional>

#include "platform/Sync.h"
#include "platform/Thread.h"

class CDnsCache;

class CDnsCacheWorkerThread : public CWinThread {
  public:
    static constexpr DWORD kStepWait = 100;  // ms between expiry steps

    CDnsCacheWorkerThread(CDnsCache& cache, std::function<void()> periodicJobs, DWORD jobPeriod);

    BOOL InitInstance() override { return TRUE; }
    int Run() override;

    // Ends the loop; the exit event tells when the thread is gone.
    void Stop();

  private:
    CDnsCache& m_cache;
    const std::function<void()> m_periodicJobs;
    const DWORD m_jobPeriod;
    std::atomic<bool> m_running{true};
    CEvent m_event;
};
