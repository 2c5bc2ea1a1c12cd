// A prefetch worker: a thread of its own that scans the pages it is handed for links and sends
// them, one per 50 ms tick while the engine is idle and no more at once than "MaxSocketsPerThread",
// to the engine's HTTP proxy. With nothing left to do it asks the pool for queued work and then
// sleeps without a timer.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/prefetch/PrefetchLink.h"
#include "engine/prefetch/PrefetchRequest.h"
#include "platform/Thread.h"

class CPrefetchSocket;
class CPrefetchThreadPool;
class IPrefetchContext;

class CHttpPrefetchHtml : public CWinThread {
  public:
    static constexpr UINT kStartScan = 0x52D;
    static constexpr UINT kStop = 0x52F;
    static constexpr UINT kTickMs = 50;

    CHttpPrefetchHtml(CPrefetchThreadPool& pool, IPrefetchContext& context);
    ~CHttpPrefetchHtml() override;

    BOOL InitInstance() override { return TRUE; }
    int ExitInstance() override;
    void OnThreadMessage(const MSG& msg) override;

    // Under the pool's lock.
    bool IsBusy() const { return m_busy; }
    bool IsScheduled() const { return m_scheduled; }
    // Takes the work and starts on it on its own thread; false when the thread is gone.
    bool Assign(std::unique_ptr<CPrefetchRequest> work);
    // Drops its links and requests; it then asks for queued work again.
    void AskToStop();

    // For its sockets.
    IPrefetchContext& Context() { return m_context; }
    CPrefetchThreadPool& Pool() { return m_pool; }
    // Open prefetch requests and links still to send; for tests of the limits.
    size_t OpenSockets() const { return m_socketCount; }

  private:
    static constexpr auto kPaceMs = 250;

    void StartWork();
    std::vector<CPrefetchLink> Scan(const std::string& body);
    // While users keep the engine busy the scan waits before each link; false once asked to stop.
    bool Pace();
    // A browser's work is wanted while its machine stays on the page's site (or a site it links to).
    bool ClientStaysOnPage();
    bool IsHost(const std::string& server, const std::string& host) const;
    void Tick();
    void SendNext();
    bool SendLink(const CPrefetchLink& link);
    void DropAll();
    void SetTimerRunning(bool running);

    CPrefetchThreadPool& m_pool;
    IPrefetchContext& m_context;
    std::mutex m_lock;  // the work handed over
    std::unique_ptr<CPrefetchRequest> m_incoming;
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_scheduled{false};
    std::atomic<bool> m_stopping{false};
    std::atomic<size_t> m_socketCount{0};
    std::mutex m_paceLock;
    std::condition_variable m_paceWake;  // a stop ends the scan's wait
    // The worker's thread alone touches these.
    PrefetchPage m_page;
    int32_t m_maxDepth = -1;
    int m_redirects = 0;
    std::deque<CPrefetchLink> m_links;
    std::vector<std::string> m_linkHosts;  // the hosts other than the page's that its links name
    std::vector<std::unique_ptr<CPrefetchSocket>> m_sockets;
    bool m_timerRunning = false;
};
