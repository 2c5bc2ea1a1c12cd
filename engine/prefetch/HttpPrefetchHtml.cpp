/*
 * Finds links in pages and requests them through the HTTP proxy, on a worker thread driven by
 * messages. Assign leaves the work in m_incoming and posts a message; StartWork picks it up on the
 * worker's thread and fills m_links. Tick, repeated by a timer, clears finished sockets and sends
 * the next link; when links and sockets have run out it stops the timer, clears m_busy and asks
 * the pool for more. A stop raises m_stopping at once, to break off a running scan, and leaves the
 * clearing up to the worker's thread.
 */
#include "engine/prefetch/HttpPrefetchHtml.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "engine/prefetch/LinkScanner.h"
#include "engine/prefetch/PrefetchContext.h"
#include "engine/prefetch/PrefetchRequestText.h"
#include "engine/prefetch/PrefetchSocket.h"
#include "engine/prefetch/PrefetchThreadPool.h"
#include "platform/Format.h"
#include "platform/MessageLoop.h"

namespace {
constexpr UINT_PTR kTimerId = 1;
}  // namespace

CHttpPrefetchHtml::CHttpPrefetchHtml(CPrefetchThreadPool& pool, IPrefetchContext& context)
    : m_pool(pool), m_context(context) {
    m_bAutoDelete = FALSE;  // the pool deletes it once its thread has ended
}

CHttpPrefetchHtml::~CHttpPrefetchHtml() = default;

int CHttpPrefetchHtml::ExitInstance() {
    DropAll();
    SetTimerRunning(false);
    return CWinThread::ExitInstance();
}

bool CHttpPrefetchHtml::Assign(std::unique_ptr<CPrefetchRequest> work) {
    // Read before the work is moved away below.
    m_scheduled = work->IsScheduled();
    {
        std::lock_guard lock(m_lock);
        m_incoming = std::move(work);
    }
    // Set after the handover and before the post: Tick leaves m_busy alone while m_incoming is
    // filled, and after the post the worker could finish before the flag went up, leaving it set
    // for good.
    m_busy = true;
    if (PostThreadMessage(kStartScan, 0, 0)) return true;
    // The thread takes no messages any more, so the work is dropped and the caller told.
    std::lock_guard lock(m_lock);
    m_incoming.reset();
    m_busy = false;
    return false;
}

void CHttpPrefetchHtml::AskToStop() {
    {
        // Changed under the lock so that Pace can't miss the wake-up between testing the flag and
        // starting to wait.
        std::lock_guard lock(m_paceLock);
        m_stopping = true;
    }
    m_paceWake.notify_all();
    // A running scan keeps the thread from reading messages, so the flag has to end the scan
    // before this one is handled.
    PostThreadMessage(kStop, 0, 0);
}

void CHttpPrefetchHtml::OnThreadMessage(const MSG& msg) {
    switch (msg.message) {
        case kStartScan:
            StartWork();
            break;
        case kStop:
            DropAll();
            // Until this point StartWork discards any work it picks up.
            m_stopping = false;
            Tick();
            break;
        case WM_TIMER:
            Tick();
            break;
        default:
            break;
    }
}

void CHttpPrefetchHtml::StartWork() {
    std::unique_ptr<CPrefetchRequest> work;
    {
        std::lock_guard lock(m_lock);
        work = std::move(m_incoming);
    }
    if (!work || m_stopping) return Tick();
    m_page = work->page;
    m_linkHosts.clear();
    m_redirects = work->redirects;
    // A negative depth in the page means that the configured one applies.
    m_maxDepth = m_page.maxDepth >= 0 ? m_page.maxDepth : m_context.Limits().precacheDepth;
    if (work->isUrl) {
        ResolvedLink resolved;
        PrefetchPage none;
        if (ResolveLink(work->url, none, resolved) && resolved.ownHost)
            m_links.push_back({resolved.url, resolved.host, resolved.port, false, false, work->depth});
        // A URL's request names no page as its referer.
        m_page.host.clear();
    } else {
        std::vector<CPrefetchLink> links = Scan(work->body);
        // Collects each foreign host once, for ClientStaysOnPage; this has to happen before the
        // links are moved from.
        for (const CPrefetchLink& link : links)
            if (link.host != m_page.host && std::ranges::find(m_linkHosts, link.host) == m_linkHosts.end())
                m_linkHosts.push_back(link.host);
        m_links.insert(m_links.end(), std::make_move_iterator(links.begin()),
                       std::make_move_iterator(links.end()));
    }
    Tick();
}

std::vector<CPrefetchLink> CHttpPrefetchHtml::Scan(const std::string& body) {
    LinkRules rules;
    rules.precacheDepth = m_context.Limits().precacheDepth;
    rules.loadTextOnly = m_context.LoadTextOnly();
    rules.allowed = [this](const std::string& url) { return m_context.IsAllowed(url); };
    // The page's rule is taken once for the whole page.
    if (m_context.BlocksAds(m_page.host, m_page.client))
        rules.isAd = [this](const std::string& host, const std::string& url) {
            return m_context.IsAd(m_page.host, host, url);
        };
    rules.pace = [this] { return Pace(); };
    return ScanLinks(body, m_page, rules, &m_stopping);
}

// Slows the scan down but doesn't halt it: with a busy engine each call waits up to 250 ms and
// then returns true, which makes about four calls a second.
bool CHttpPrefetchHtml::Pace() {
    if (m_stopping) return false;
    if (m_context.IsIdle()) return true;
    std::unique_lock lock(m_paceLock);
    m_paceWake.wait_for(lock, std::chrono::milliseconds(kPaceMs), [this] { return m_stopping.load(); });
    return !m_stopping;
}

bool CHttpPrefetchHtml::ClientStaysOnPage() {
    // Scheduled work and single URLs, whose page host StartWork clears, don't depend on where a
    // client is browsing.
    if (m_page.scheduled || m_page.host.empty()) return true;
    std::optional<std::string> server = m_context.ClientServer(m_page.client);
    if (!server) return false;
    // An empty entry counts as staying, unlike a missing one, which ends the work.
    if (server->empty() || IsHost(*server, m_page.host)) return true;
    if (std::ranges::none_of(m_linkHosts, [&](const std::string& host) { return IsHost(*server, host); }))
        return false;
    // The machine followed one of the page's links: the page is still what it reads.
    std::string address = m_context.AddressOf(m_page.host);
    // Without this, a further click from the linked site could end the page's work. If a page on
    // host A links to host B and the client's server is now B, it is set back to A's address, or
    // to its name if no address is known.
    m_context.SetClientServer(m_page.client, address.empty() ? m_page.host : address);
    return true;
}

bool CHttpPrefetchHtml::IsHost(const std::string& server, const std::string& host) const {
    if (EqualsNoCase(server, host)) return true;
    std::string address = m_context.AddressOf(host);
    // An unknown address matches nothing; without the test, two empty strings would count as the
    // same host.
    return !address.empty() && address == server;
}

void CHttpPrefetchHtml::Tick() {
    // Finished sockets go first, so that their places count as free in SendNext.
    std::erase_if(m_sockets, [](const std::unique_ptr<CPrefetchSocket>& socket) { return socket->IsDone(); });
    m_socketCount = m_sockets.size();
    if (!m_stopping && !m_links.empty()) SendNext();
    if (!m_links.empty() || !m_sockets.empty()) return SetTimerRunning(true);
    SetTimerRunning(false);
    {
        // Testing m_incoming and clearing m_busy under one lock keeps work handed over by Assign
        // from being overlooked.
        std::lock_guard lock(m_lock);
        if (m_incoming) return;  // its start message is on its way
        m_busy = false;
    }
    // Called with m_lock released: new work comes in through Assign, which locks the same
    // non-recursive mutex.
    m_pool.DispatchNext(*this);
}

void CHttpPrefetchHtml::SendNext() {
    if (!m_context.IsIdle()) return;
    if (!ClientStaysOnPage()) {
        std::string client = m_page.client;
        DropAll();
        // The client has left the page, so the pool is told to cancel its other work too.
        m_pool.CancelForClient(client);
        return;
    }
    // A negative limit becomes 0; cast directly to size_t it would be a huge number.
    size_t room = static_cast<size_t>(std::max(m_context.Limits().maxSocketsPerThread, 0));
    // At most one request a tick; links that need none are passed over at once.
    while (!m_links.empty() && m_sockets.size() < room) {
        CPrefetchLink link = std::move(m_links.front());
        m_links.pop_front();
        if (SendLink(link)) break;
    }
    m_socketCount = m_sockets.size();
}

// False means that no request went out, whether the link was turned down or the start failed;
// SendNext then tries the next one in the same tick.
bool CHttpPrefetchHtml::SendLink(const CPrefetchLink& link) {
    if (link.depth > m_maxDepth || m_context.IsCacheRefused(link.host)) return false;
    // Scheduled work skips these two tests, so it also requests pages that are already cached.
    if (!m_page.scheduled && (m_context.IsPrefetchRefused(link.host) || m_context.IsCached(link.url)))
        return false;
    PrefetchProxy proxy = m_context.Proxy();
    // MarkUrl comes after the other tests, so that a link they turn down isn't marked.
    if (proxy.port == 0 || !m_pool.MarkUrl(link.url)) return false;
    std::string request = BuildPrefetchRequest(m_page, link, m_maxDepth);
    auto socket = std::make_unique<CPrefetchSocket>(*this, m_page, link.url, std::move(request), link.depth,
                                                    m_redirects);
    if (!socket->Start(proxy.address, proxy.port)) return false;
    m_sockets.push_back(std::move(socket));
    return true;
}

void CHttpPrefetchHtml::DropAll() {
    m_links.clear();
    m_linkHosts.clear();
    // Each socket is told to give up before the vector destroys it.
    for (auto& socket : m_sockets)
        socket->Abandon();
    m_sockets.clear();
    m_socketCount = 0;
    std::lock_guard lock(m_lock);
    // Work not yet started is dropped as well; its start message then finds nothing, and StartWork
    // only ticks.
    m_incoming.reset();
}

void CHttpPrefetchHtml::SetTimerRunning(bool running) {
    // Tick calls this every time, so a timer that is already running must not be set again.
    if (running == m_timerRunning) return;
    m_timerRunning = running;
    if (running)
        ::SetTimer(0, kTimerId, kTickMs);
    else
        ::KillTimer(0, kTimerId);
}
