// A thread that hosts many proxied connections, each through its worker (CProxyConnectionThread).
// The engine keeps a few of them, as many as the CPUs it may run on: one thread per connection
// would spend the machine in switches between threads. A loop starts when a connection needs it and
// ends once it has hosted none for a while, but one stays while any stream listener is open: the
// loops accept its clients themselves (CSharedListener).
//
// Everything a loop does for its connections is driven by its one message loop: the notices of
// their sockets, messages posted to a worker (which carry the worker's identity and are dropped
// once it is gone), and one thread timer for the earliest of their deadlines, which are kept here.
// Nothing on a loop may block: it would stall every connection the loop hosts.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Thread.h"
#include "platform/Types.h"

class CProxyConnectionThread;
class CSharedListener;

class CConnectionLoop : public CWinThread {
  public:
    static constexpr UINT WM_HOST = 0x580;       // lParam: the worker to host
    static constexpr UINT WM_WORKER = 0x581;     // wParam: worker identity | message << 32; lParam: argument
    static constexpr UINT WM_LISTENERS = 0x582;  // the open listeners changed: watch those open now
    static constexpr UINT WM_ACCEPT = 0x583;     // wParam: a shared listener's identity: accept from it
    static constexpr DWORD kEndWhenUnusedMs = 3000;

    // Hands the worker to the least busy loop, starting one when needed; false when no loop
    // could start (the worker is then not hosted and the caller still owns it).
    static bool Host(CProxyConnectionThread* worker);
    // Every loop, and every loop started later, watches the listener until Unshare; a loop is
    // started when none runs (false when none could start).
    static bool Share(std::shared_ptr<CSharedListener> listener);
    static void Unshare(const CSharedListener& listener);
    // A message to a hosted worker; false when its loop is gone.
    static bool PostToWorker(DWORD loopThreadId, uint32_t workerId, UINT message, LPARAM argument);
    // The loop running on the calling thread; null elsewhere.
    static CConnectionLoop* Current();
    // Loops now running, for tests and reports.
    static size_t Count();
    // How many workers each running loop hosts, by the loop's thread, for tests and reports.
    static std::map<DWORD, size_t> Hosted();
    // How many may run: the CPUs the process may use, at least one.
    static size_t MaxLoops();

    // On the loop's thread: the worker's next deadline (a tick of GetTickCount), or none.
    void SetDeadline(CProxyConnectionThread& worker, DWORD now, DWORD deadline);
    void ClearDeadline(CProxyConnectionThread& worker);
    // The worker's connection ended: it leaves the loop and is deleted after the running handler.
    void Release(CProxyConnectionThread& worker);
    // On the loop's thread, for a client it accepted: the loop that is to host it, counted there.
    // This one, unless another hosts at least two fewer: a burst of clients that one loop takes
    // (keep-alive ones above all) is spread over the loops rather than served by that one alone.
    DWORD PlaceAccepted();
    // The placed client got no worker: it is no longer counted on that loop.
    static void Unplace(DWORD loopThreadId);
    // Hands a worker placed on another loop to it; false when it cannot arrive there: the worker
    // is then counted on this loop, which is to host it.
    bool HandOver(DWORD loopThreadId, CProxyConnectionThread* worker);
    // On the loop's thread: hosts the worker (handed over, or of a client accepted and placed here)
    // and owns it from now on.
    void Adopt(CProxyConnectionThread* worker);
    // After a placement: every loop busy and CPUs to spare, so one more starts for the next clients.
    static void GrowIfAllBusy();

    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnThreadMessage(const MSG& msg) override;

  private:
    class CListenWatch;

    CConnectionLoop();
    ~CConnectionLoop() override;
    // Started and listed; null when it could not start. The caller counted it as starting, under
    // the lock of the decision to start it, so that loops deciding at once do not start too many.
    static CConnectionLoop* Start();
    // Watches the listeners open now (none once this loop is ending) and no others.
    void SyncListeners();
    void OnDeadlines();
    void ArmTimer();
    // The worker whose socket the notice is for; null when none of this loop's.
    CProxyConnectionThread* OwnerOfNotice(const MSG& msg) const;

    std::unordered_map<uint32_t, std::unique_ptr<CProxyConnectionThread>> m_workers;
    // The listeners this loop watches, by their identity.
    std::unordered_map<uint32_t, std::unique_ptr<CListenWatch>> m_listens;
    // (due on the monotonic clock, worker identity), earliest first.
    std::set<std::pair<uint64_t, uint32_t>> m_deadlines;
    uint64_t m_timerDue = 0;  // 0: the deadline timer is off
};
