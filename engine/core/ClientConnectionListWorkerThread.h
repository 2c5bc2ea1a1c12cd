// The client list's clean-up thread: removes machines idle too long, then sleeps until the next
// one can be, or until woken; with no machine listed it sleeps until one comes.
#pragma once

#include <atomic>

#include "platform/Sync.h"
#include "platform/Thread.h"

class CClientConnectionList;

class CClientConnectionListWorkerThread : public CWinThread {
  public:
    explicit CClientConnectionListWorkerThread(CClientConnectionList& list);

    BOOL InitInstance() override { return TRUE; }
    int Run() override;

    void Wake() { m_wake.SetEvent(); }
    // Ends the loop; the exit event tells when the thread is gone.
    void Stop();

  private:
    CClientConnectionList& m_list;
    std::atomic<bool> m_running{true};
    CEvent m_wake;
};
