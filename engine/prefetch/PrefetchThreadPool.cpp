/*
 * Holds the prefetch work waiting to be done and the worker threads that do it. Pages, URLs and
 * redirects all go through Submit, which hands them to a free worker or puts them in a bounded
 * queue, from which DispatchNext later gives a worker its next piece. m_lock guards the queue, the
 * workers and the shutdown flag; the set of URLs in progress has m_urlLock of its own. Stop drops
 * the queue and ends the threads, and work is refused until Start is called again.
 */
#include "engine/prefetch/PrefetchThreadPool.h"

#include <algorithm>
#include <optional>

#include "engine/prefetch/HttpPrefetchHtml.h"
#include "engine/prefetch/PrefetchContext.h"
#include "platform/Format.h"
#include "platform/Time.h"
#include "shared/records/HttpHeader.h"

namespace {
constexpr const char* kScheduledUserAgent =
    "Mozilla/4.0 (compatible; MSIE 4.01; Windows NT; Windows 95; Windows 98)";

std::string HostOfUrl(const std::string& url) {
    size_t start = url.find("://");
    std::string host = url.substr(start == std::string::npos ? 0 : start + 3);
    return ToLower(host.substr(0, host.find_first_of(":/")));
}

// The site queued work lies on.
std::string HostOf(const CPrefetchRequest& work) {
    return work.isUrl ? HostOfUrl(work.url) : work.page.host;
}
}  // namespace

CPrefetchThreadPool::CPrefetchThreadPool(IPrefetchContext& context) : m_context(context) {}

CPrefetchThreadPool::~CPrefetchThreadPool() {
    Stop();
}

void CPrefetchThreadPool::Start() {
    std::lock_guard lock(m_lock);
    m_shutDown = false;
}

void CPrefetchThreadPool::SubmitPage(const CHttpHeader& request, std::string body) {
    auto work = std::make_unique<CPrefetchRequest>();
    work->page = PageOfRequest(request);
    work->body = std::move(body);
    if (!work->page.scheduled) {
        PrefetchLimits limits = m_context.Limits();
        // Settings and refusals hold back browser work only; scheduled pages skip them. They are
        // asked before m_lock is taken.
        if (limits.off || limits.precacheDepth <= 0 || m_context.IsPrefetchRefused(work->page.host)) return;
    }
    // A browser's page goes before the pages the prefetcher fetched itself.
    bool first = !work->page.hasDepth;
    std::lock_guard lock(m_lock);
    Submit(std::move(work), first);
}

void CPrefetchThreadPool::QueueRequest(const std::string& url, int32_t depth, uint32_t task, int32_t flag) {
    auto work = std::make_unique<CPrefetchRequest>();
    work->isUrl = true;
    work->url = url;
    // The `depth` argument is the limit, not the URL's own depth, which starts at 0.
    work->depth = 0;
    PrefetchPage& page = work->page;
    // Either a limit or a task makes the work scheduled. A task with depth -1 gets the limit 0;
    // without a task, -1 leaves the work unscheduled and without a limit.
    page.scheduled = depth >= 0 || task != 0;
    page.maxDepth = page.scheduled ? std::max(depth, 0) : -1;
    page.task = task;
    page.taskFlag = flag;
    page.client = "0.0.0.1";
    if (page.scheduled) {
        page.userAgent = kScheduledUserAgent;
        page.scheduleTime = CTime::GetCurrentTime().GetTime();
    }
    std::lock_guard lock(m_lock);
    Submit(std::move(work), false);
}

// The whole page is copied, so the new work keeps its task, client and limit. The depth stays the
// same, as a redirect is not a link deeper.
void CPrefetchThreadPool::QueueRedirect(const PrefetchPage& page, const std::string& url, int32_t depth,
                                        int redirects) {
    auto work = std::make_unique<CPrefetchRequest>();
    work->isUrl = true;
    work->url = url;
    work->depth = depth;
    work->page = page;
    work->redirects = redirects;
    std::lock_guard lock(m_lock);
    Submit(std::move(work), false);
}

// The caller holds m_lock. `first` means both a place at the front and the right to push other
// work out.
void CPrefetchThreadPool::Submit(std::unique_ptr<CPrefetchRequest> work, bool first) {
    if (m_shutDown) return;
    if (work->isUrl && work->page.task == 0) {
        // Nothing the cache would refuse is fetched for a browser.
        if (m_context.IsCacheRefused(HostOfUrl(work->url))) return;
    }
    if (CHttpPrefetchHtml* worker = FreeWorker(); worker && worker->Assign(std::move(work))) return;
    // A worker that refused may have left the work here, in which case it is queued; when the
    // pointer is empty there is nothing to queue.
    if (!work) return;
    size_t bytes = QueuedBytesLocked();
    // Makes room by count and by bytes. Ordinary work is dropped when the queue is full, while a
    // browser's page removes entries from the back until it fits. An empty queue ends the loop, so
    // a body larger than kMaxQueuedBytes is still accepted when it is alone.
    while (!m_queue.empty() &&
           (m_queue.size() >= kMaxQueued || bytes + work->body.size() > kMaxQueuedBytes)) {
        if (!first) return;
        bytes -= m_queue.back()->body.size();
        m_queue.pop_back();
    }
    // Going to the front also means that the newest browser page is scanned before older ones.
    if (first)
        m_queue.push_front(std::move(work));
    else
        m_queue.push_back(std::move(work));
}

// Called with m_lock held. Reuses an idle worker before it creates one, and returns null when the
// limit is reached or the thread cannot be started.
CHttpPrefetchHtml* CPrefetchThreadPool::FreeWorker() {
    auto maxThreads = static_cast<size_t>(std::max(m_context.Limits().maxThreads, 0));
    size_t busy = std::count_if(m_workers.begin(), m_workers.end(), [](auto& w) { return w->IsBusy(); });
    // The limit is read anew and may have been lowered. With four workers, two of them busy and a
    // limit of 2, the idle ones stay idle.
    if (busy >= maxThreads) return nullptr;
    for (auto& worker : m_workers)
        if (!worker->IsBusy()) return worker.get();
    if (m_workers.size() >= maxThreads) return nullptr;
    auto worker = std::make_unique<CHttpPrefetchHtml>(*this, m_context);
    if (!worker->CreateThread()) return nullptr;
    m_workers.push_back(std::move(worker));
    return m_workers.back().get();
}

// Takes m_lock itself and applies the same limit as FreeWorker, so a lowered limit also holds for
// workers that ask for more.
void CPrefetchThreadPool::DispatchNext(CHttpPrefetchHtml& worker) {
    std::lock_guard lock(m_lock);
    if (m_shutDown || m_queue.empty() || worker.IsBusy()) return;
    auto maxThreads = static_cast<size_t>(std::max(m_context.Limits().maxThreads, 0));
    size_t busy = std::count_if(m_workers.begin(), m_workers.end(), [](auto& w) { return w->IsBusy(); });
    if (busy >= maxThreads) return;
    std::unique_ptr<CPrefetchRequest> work = std::move(m_queue.front());
    m_queue.pop_front();
    if (!worker.Assign(std::move(work))) return;
}

void CPrefetchThreadPool::CancelBrowserWork() {
    Cancel(false);
}

void CPrefetchThreadPool::CancelScheduledWork() {
    Cancel(true);
}

void CPrefetchThreadPool::Cancel(bool scheduled) {
    std::lock_guard lock(m_lock);
    // Queued work of the chosen kind disappears at once; a busy worker is only asked to stop and
    // ends in its own time.
    std::erase_if(m_queue, [scheduled](const auto& work) { return work->IsScheduled() == scheduled; });
    for (auto& worker : m_workers)
        if (worker->IsBusy() && worker->IsScheduled() == scheduled) worker->AskToStop();
}

// Drops a client's queued browser work for sites other than the server it last reached; workers
// already running are not touched. The hosts are collected under the lock, judged without it, and
// erased under it again. The queue may change in between, so the erase tests each entry afresh by
// client and host.
void CPrefetchThreadPool::CancelForClient(const std::string& client) {
    // The client list and the DNS cache are asked before the queue is locked.
    std::optional<std::string> server = m_context.ClientServer(client);
    std::vector<std::string> hosts;
    {
        std::lock_guard lock(m_lock);
        for (const auto& work : m_queue)
            if (!work->IsScheduled() && work->page.client == client) hosts.push_back(HostOf(*work));
    }
    std::unordered_set<std::string> unwanted;
    // A client no longer known makes every host unwanted, and an empty server makes none so.
    // Otherwise a host stays if it equals the server by name or if its known address does.
    for (const std::string& host : hosts)
        if (!server ||
            (!server->empty() && !EqualsNoCase(*server, host) && m_context.AddressOf(host) != *server))
            unwanted.insert(host);
    if (unwanted.empty()) return;
    std::lock_guard lock(m_lock);
    std::erase_if(m_queue, [&](const auto& work) {
        return !work->IsScheduled() && work->page.client == client && unwanted.contains(HostOf(*work));
    });
}

// False means that the URL is already being fetched. A successful mark is ended by UnmarkUrl,
// which the socket's destructor calls.
bool CPrefetchThreadPool::MarkUrl(const std::string& url) {
    std::lock_guard lock(m_urlLock);
    return m_urls.insert(url).second;
}

void CPrefetchThreadPool::UnmarkUrl(const std::string& url) {
    std::lock_guard lock(m_urlLock);
    m_urls.erase(url);
}

size_t CPrefetchThreadPool::WorkerCount() const {
    std::lock_guard lock(m_lock);
    return m_workers.size();
}

size_t CPrefetchThreadPool::QueuedCount() const {
    std::lock_guard lock(m_lock);
    return m_queue.size();
}

size_t CPrefetchThreadPool::QueuedBytes() const {
    std::lock_guard lock(m_lock);
    return QueuedBytesLocked();
}

size_t CPrefetchThreadPool::QueuedBytesLocked() const {
    size_t bytes = 0;
    for (const auto& work : m_queue)
        bytes += work->body.size();
    return bytes;
}

void CPrefetchThreadPool::Stop() {
    std::vector<std::unique_ptr<CHttpPrefetchHtml>> workers;
    {
        std::lock_guard lock(m_lock);
        m_shutDown = true;
        m_queue.clear();
        // The workers are moved out so that the waiting below happens without m_lock. A worker
        // calling DispatchNext meanwhile would otherwise wait for Stop while Stop waits for it.
        workers.swap(m_workers);
    }
    // Each worker closes its sockets on its own thread and is joined before it goes.
    for (auto& worker : workers) {
        // Fetched before the quit message, and shared, so the event stays valid while the thread
        // ends. The wait is skipped when the message could not be posted, as nothing would then
        // tell the thread to quit.
        std::shared_ptr<CEvent> exited = worker->GetExitEvent();
        if (worker->PostThreadMessage(WM_QUIT, 0, 0)) exited->Lock(INFINITE);
    }
}
