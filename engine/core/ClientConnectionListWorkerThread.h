// The client list's clean-up thread: removes machines idle too long, then sleeps until the next
// one can be, or until woken; with no machine listed it sleeps until one comes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/Sync.h"
#include "platform/Thread.h"

class CClientConnectionListWorkerThread : public CWinThread {
  public:
    // `sweep` removes the idle machines and says how many milliseconds to sleep (INFINITE: until woken).
    explicit CClientConnectionListWorkerThread(std::function<uint32_t()> sweep);

    BOOL InitInstance() override { return TRUE; }
    int Run() override;

    void Wake() { m_wake.SetEvent(); }
    // Ends the loop; the exit event tells when the thread is gone.
    void Stop();

  private:
    std::function<uint32_t()> m_sweep;
    std::atomic<bool> m_running{true};
    CEvent m_wake;
};
