// The prefetcher's pool of workers and its queue of pending work. Pages fetched for browsers and
// the URLs of scheduled tasks come in here from the proxy's threads and the scheduler; each goes to
// an idle worker, to a new one while fewer than "MaxThreads" work, or into the queue (a browser's
// page first, the prefetcher's own pages and URLs last), which workers drain as they run idle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/prefetch/PrefetchRequest.h"

class CHttpHeader;
class CHttpPrefetchHtml;
class IPrefetchContext;

class CPrefetchThreadPool {
  public:
    static constexpr int kMaxRedirects = 5;
    // Pending work beyond these drops the latest of the prefetcher's own. Pages wait with their
    // bytes: while browsers keep the engine busy the workers take little, and a count alone would
    // let hundreds of large pages pile up.
    static constexpr size_t kMaxQueued = 256;
    static constexpr size_t kMaxQueuedBytes = 16 << 20;

    explicit CPrefetchThreadPool(IPrefetchContext& context);
    // Ends and joins every worker.
    ~CPrefetchThreadPool();
    CPrefetchThreadPool(const CPrefetchThreadPool&) = delete;
    CPrefetchThreadPool& operator=(const CPrefetchThreadPool&) = delete;

    // Takes work again after a Stop.
    void Start();
    // Drops the queue, then ends and joins every worker; work that comes later is dropped.
    void Stop();

    // A fetched HTML page (its request and body) to scan for links.
    void SubmitPage(const CHttpHeader& request, std::string body);
    // A scheduled task's URL, fetched as deep as `depth`.
    void QueueRequest(const std::string& url, int32_t depth, uint32_t task, int32_t flag);
    // A redirect's target, for the work the redirected request was made for.
    void QueueRedirect(const PrefetchPage& page, const std::string& url, int32_t depth, int redirects);
    // A worker ran out of work: it gets the next queued piece.
    void DispatchNext(CHttpPrefetchHtml& worker);
    // Drops the queued work of browsers (or of scheduled tasks) and stops the workers on it.
    void CancelBrowserWork();
    void CancelScheduledWork();
    // Drops the client machine's queued work that it no longer wants: all of it once the machine
    // is gone, else what lies on another site than the one it reaches now.
    void CancelForClient(const std::string& client);

    // The engine-wide set of URLs being prefetched: false when the URL is in it already.
    bool MarkUrl(const std::string& url);
    void UnmarkUrl(const std::string& url);

    size_t WorkerCount() const;
    size_t QueuedCount() const;
    size_t QueuedBytes() const;

  private:
    void Submit(std::unique_ptr<CPrefetchRequest> work, bool first);
    size_t QueuedBytesLocked() const;
    // A worker for the work: an idle one or a new one, while fewer than "MaxThreads" are busy.
    CHttpPrefetchHtml* FreeWorker();
    void Cancel(bool scheduled);

    IPrefetchContext& m_context;
    mutable std::mutex m_lock;  // the queue and the workers
    std::deque<std::unique_ptr<CPrefetchRequest>> m_queue;
    std::vector<std::unique_ptr<CHttpPrefetchHtml>> m_workers;
    bool m_shutDown = false;
    std::mutex m_urlLock;
    std::unordered_set<std::string> m_urls;
};
