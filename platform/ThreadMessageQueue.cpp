#include "platform/ThreadMessageQueue.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <utility>

#include "platform/HandleTable.h"
#include "platform/IdCounter.h"
#include "platform/Time.h"
#include "platform/Window.h"

namespace {

constexpr unsigned kPollEvery = 16;  // posted messages read between looks at the fds
constexpr unsigned kQuietSkips = 2;  // looks skipped after one that found nothing
constexpr int kEventBatch = 16;
constexpr uint64_t kWakeToken = 0;  // the wake descriptor's entry in an epoll set

// Always readable and never read: each epoll set holds it one-shot, disarmed, and a waker arms it
// there. One descriptor for the whole process instead of one per thread. Leaked on purpose; made
// again by the next queue when descriptors had run out.
int WakeFd() {
    static std::atomic<int> s_fd{-1};
    int fd = s_fd.load(std::memory_order_acquire);
    if (fd >= 0) return fd;
    int made = eventfd(1, EFD_CLOEXEC | EFD_NONBLOCK);
    if (made < 0 || s_fd.compare_exchange_strong(fd, made, std::memory_order_acq_rel)) return made;
    close(made);  // another thread's came first
    return fd;
}

bool SetWake(int epollFd, int op, bool armed) {
    epoll_event wake{};
    wake.events = armed ? EPOLLIN | EPOLLONESHOT : EPOLLONESHOT;
    wake.data.u64 = kWakeToken;
    return epoll_ctl(epollFd, op, WakeFd(), &wake) == 0;
}

// Leaked on purpose: threads may still post while the process exits.
CHandleTable<DWORD, CThreadMessageQueue*>& Threads() {
    static auto* table = new CHandleTable<DWORD, CThreadMessageQueue*>;
    return *table;
}

// Watch tokens rise across the process and are never handed out twice. A watch is found through
// its thread's queue: its owner looks there first, others (rare: closes at shutdown, a listener
// that several loops watch) look at every queue.
std::atomic<uint64_t> s_lastToken{0};

CIdCounter s_threadIds;
thread_local DWORD t_threadId = 0;
thread_local CThreadMessageQueue* t_queue = nullptr;
thread_local bool t_ended = false;

struct QueueReaper {
    ~QueueReaper() { CThreadMessageQueue::EndCurrent(); }
};

int TimeoutUntil(std::optional<uint64_t> deadline) {
    if (!deadline) return -1;
    uint64_t now = CTimerList::Now();
    return *deadline <= now ? 0 : static_cast<int>(std::min<uint64_t>(*deadline - now, INT_MAX));
}

}  // namespace

DWORD CThreadMessageQueue::NewThreadId() {
    return s_threadIds.Next();
}

void CThreadMessageQueue::AdoptThreadId(DWORD id) {
    t_threadId = id;
}

DWORD CThreadMessageQueue::CurrentThreadId() {
    if (t_threadId == 0) t_threadId = NewThreadId();
    return t_threadId;
}

CThreadMessageQueue* CThreadMessageQueue::Current() {
    if (t_queue || t_ended) return t_queue;
    return MakeCurrent();
}

CThreadMessageQueue* CThreadMessageQueue::IfAny() {
    return t_queue;
}

CThreadMessageQueue* CThreadMessageQueue::MakeCurrent() {
    thread_local QueueReaper reaper;  // ends the queue with the thread
    (void)reaper;
    int epollFd = epoll_create1(EPOLL_CLOEXEC);
    if (epollFd < 0) return nullptr;
    if (WakeFd() < 0 || !SetWake(epollFd, EPOLL_CTL_ADD, false)) {
        int err = errno;
        close(epollFd);
        errno = err;
        return nullptr;
    }
    auto* queue = new CThreadMessageQueue(CurrentThreadId(), epollFd);
    Threads().Insert(queue->m_threadId, queue);
    t_queue = queue;
    return queue;
}

void CThreadMessageQueue::EndCurrent() {
    RunTasksAfterHandlers();
    CThreadMessageQueue* queue = t_queue;
    if (queue) queue->End();  // handlers of WM_DESTROY still find the queue
    t_queue = nullptr;
    t_ended = true;
    delete queue;
}

CThreadMessageQueue::CThreadMessageQueue(DWORD threadId, int epollFd)
    : m_threadId(threadId), m_epollFd(epollFd) {}

CThreadMessageQueue::~CThreadMessageQueue() {
    close(m_epollFd);
}

void CThreadMessageQueue::End() {
    while (!m_windows.empty()) {
        HWND hwnd = m_windows.back();
        ::DestroyWindow(hwnd);
        RemoveWindow(hwnd);
    }
    // Once out of the table nobody else can reach the queue, nor its watches.
    Threads().Remove(m_threadId);
    std::deque<SentMessage*> sent;
    {
        std::lock_guard lock(m_mutex);
        m_dead = true;
        sent.swap(m_sent);
        m_sentCount = 0;
        m_inbox.clear();
        m_inboxCount = 0;
        m_watches.clear();
        m_goneTokens.clear();
        m_goneCount = 0;
        m_newestOnFd.clear();
        m_watchCount = 0;
    }
    m_posted.clear();
    for (SentMessage* s : sent)
        s->sender->Reply(s, 0);
}

bool CThreadMessageQueue::PostToThread(DWORD threadId, const MSG& msg) {
    bool posted = false;
    Threads().With(threadId, [&](CThreadMessageQueue* queue) { posted = queue->Post(msg); });
    return posted;
}

void CThreadMessageQueue::SignalLocked() {
    if (m_signalPending) return;
    m_signalPending = true;
    if (m_sleep == SleepState::ForReply)
        m_replyWake.notify_one();
    else
        SetWake(m_epollFd, EPOLL_CTL_MOD, true);
}

bool CThreadMessageQueue::Post(const MSG& msg) {
    if (t_queue == this) {
        // The owner is awake and alone with its own queue; what others posted first goes ahead.
        if (m_dead) return false;
        TakeInbox();
        m_posted.push_back(msg);
        m_ownInput = true;
        return true;
    }
    std::lock_guard lock(m_mutex);
    if (m_dead) return false;
    m_inbox.push_back(msg);
    m_inboxCount.store(m_inbox.size(), std::memory_order_release);
    if (m_sleep == SleepState::ForInput) SignalLocked();
    return true;
}

void CThreadMessageQueue::TakeInbox() {
    if (m_inboxCount.load(std::memory_order_acquire) == 0) return;
    std::lock_guard lock(m_mutex);
    if (m_posted.empty())
        m_posted.swap(m_inbox);
    else
        m_posted.insert(m_posted.end(), m_inbox.begin(), m_inbox.end());
    m_inbox.clear();
    m_inboxCount.store(0, std::memory_order_relaxed);
}

bool CThreadMessageQueue::QueueSent(SentMessage* sent) {
    std::lock_guard lock(m_mutex);
    if (m_dead) return false;
    m_sent.push_back(sent);
    m_sentCount.store(m_sent.size(), std::memory_order_release);
    if (m_sleep != SleepState::Awake) SignalLocked();
    return true;
}

void CThreadMessageQueue::Wake() {
    std::lock_guard lock(m_mutex);
    m_woken = true;
    if (m_sleep != SleepState::Awake) SignalLocked();
}

void CThreadMessageQueue::Reply(SentMessage* sent, LRESULT result) {
    // The sender may return as soon as done is seen: nothing touches sent after the lock.
    std::lock_guard lock(m_mutex);
    sent->result = result;
    sent->done = true;
    m_woken = true;
    if (m_sleep != SleepState::Awake) SignalLocked();
}

void CThreadMessageQueue::PostQuit(int exitCode) {
    m_quit = true;
    m_quitCode = exitCode;
    m_ownInput = true;
}

void CThreadMessageQueue::ServeSent() {
    // One queued after this look is served by the next: a sleep looks under the lock first.
    while (m_sentCount.load(std::memory_order_acquire) > 0) {
        SentMessage* sent;
        {
            std::lock_guard lock(m_mutex);
            if (m_sent.empty()) return;
            sent = m_sent.front();
            m_sent.pop_front();
            m_sentCount.store(m_sent.size(), std::memory_order_release);
        }
        m_fdsQuiet = false;
        LRESULT result = ::DispatchMessage(&sent->msg);
        sent->sender->Reply(sent, result);
    }
}

bool CThreadMessageQueue::Retrieve(const MessageRange& range, bool remove, MSG* out) {
    bool polled = false;
    for (;;) {
        ServeSent();
        bool watching = m_watchCount > 0;
        if (watching && m_postedSincePoll >= kPollEvery) {
            m_postedSincePoll = 0;
            PollFds(0);
        }
        // What other threads post after this is seen by the next look, as a sleep looks under the
        // lock first.
        TakeInbox();
        m_ownInput = false;
        auto it = std::find_if(m_posted.begin(), m_posted.end(),
                               [&](const MSG& m) { return range.Matches(m.hwnd, m.message); });
        if (it != m_posted.end()) {
            *out = *it;
            if (remove) {
                if (it == m_posted.begin())
                    m_posted.pop_front();
                else
                    m_posted.erase(it);
                ++m_postedSincePoll;
                m_fdsQuiet = false;  // its handler may change what the fds report
            }
            return true;
        }
        if (m_quit && range.Matches(0, WM_QUIT)) {
            *out = MSG{0, WM_QUIT, static_cast<WPARAM>(m_quitCode), 0, GetTickCount()};
            if (remove) m_quit = false;
            return true;
        }
        if (watching && !polled && !SkipPoll()) {
            polled = true;
            m_postedSincePoll = 0;
            if (PollFds(0) > 0) continue;
            m_fdsQuiet = true;
            m_skippedPolls = 0;
        }
        // Timers come after the fds: the loop's wait looks at them first.
        if (watching && m_loopLooking && !m_fdsQuiet) return false;
        if (!m_timers.Take(range, remove, out)) return false;
        if (remove) m_fdsQuiet = false;
        return true;
    }
}

bool CThreadMessageQueue::SkipPoll() {
    // The thread's loop sleeps in epoll next, which returns at once for what is ready: a poll
    // first would only ask twice.
    if (m_loopLooking) return true;
    // Other loops look for anything and then for a message (or wait) and so ask again what the
    // kernel just said was not there; readiness in between is found by the next look or wait.
    if (!m_fdsQuiet || m_skippedPolls >= kQuietSkips) return false;
    ++m_skippedPolls;
    return true;
}

bool CThreadMessageQueue::MayRouteNow() const {
    // Posted by the thread itself or by another one under a lock the caller holds now, a message
    // ahead of this one is counted: it must be handled first.
    return m_loopLooking && m_posted.empty() && m_inboxCount.load(std::memory_order_relaxed) == 0;
}

void CThreadMessageQueue::RouteNow(MSG msg) {
    // A nested loop inside the handler is not the thread's loop looking.
    bool looking = std::exchange(m_loopLooking, false);
    ::RouteMessage(msg);
    m_loopLooking = looking;
    m_fdsQuiet = false;
}

void CThreadMessageQueue::WaitForInput(const MessageRange& range) {
    Sleep(m_timers.NextDue(range), SleepState::ForInput);
}

DWORD CThreadMessageQueue::Wait(CEvent* const* events, DWORD count, DWORD timeout) {
    std::optional<uint64_t> deadline;
    if (timeout != INFINITE) deadline = CTimerList::Now() + timeout;
    for (DWORD i = 0; i < count; ++i)
        events[i]->AddWaiter(this);
    DWORD result = WAIT_TIMEOUT;
    for (;;) {
        ServeSent();
        DWORD i = 0;
        while (i < count && !events[i]->TryConsume())
            ++i;
        if (i < count) {
            result = WAIT_OBJECT_0 + i;
            break;
        }
        // What comes meanwhile ends the sleep below: it looks under the lock first.
        bool input = m_ownInput || m_inboxCount.load(std::memory_order_acquire) > 0;
        std::optional<uint64_t> timer = m_timers.NextUnseen();
        uint64_t now = CTimerList::Now();
        if (input || (timer && *timer <= now)) {
            result = WAIT_OBJECT_0 + count;
            break;
        }
        if (deadline && *deadline <= now) break;
        std::optional<uint64_t> wake = deadline;
        if (timer && (!wake || *timer < *wake)) wake = timer;
        Sleep(wake, SleepState::ForInput);
    }
    for (DWORD i = 0; i < count; ++i)
        events[i]->RemoveWaiter(this);
    return result;
}

LRESULT CThreadMessageQueue::AwaitReply(SentMessage& sent) {
    for (;;) {
        ServeSent();
        {
            std::lock_guard lock(m_mutex);
            if (sent.done) return sent.result;
        }
        Sleep(std::nullopt, SleepState::ForReply);
    }
}

void CThreadMessageQueue::Sleep(std::optional<uint64_t> deadline, SleepState state) {
    {
        std::unique_lock lock(m_mutex);
        if (m_signalPending) {
            // A signal raced with the end of the last sleep: the wake may still be armed.
            SetWake(m_epollFd, EPOLL_CTL_MOD, false);
            m_signalPending = false;
        }
        bool input = state == SleepState::ForInput && (m_ownInput || !m_inbox.empty());
        if (m_woken || input || !m_sent.empty()) {
            m_woken = false;
            return;
        }
        m_sleep = state;
        if (state == SleepState::ForReply) {
            // Waiting for an answer: only sent messages and wakes count, fds stay for later.
            auto signalled = [this] { return m_signalPending.load(); };
            if (deadline)
                m_replyWake.wait_for(lock, std::chrono::milliseconds(TimeoutUntil(deadline)), signalled);
            else
                m_replyWake.wait(lock, signalled);
            m_fdsQuiet = false;
            m_skippedPolls = 0;
            m_sleep = SleepState::Awake;
            m_woken = false;
            m_signalPending = false;
            return;
        }
    }
    epoll_event events[kEventBatch];
    int n = epoll_wait(m_epollFd, events, kEventBatch, TimeoutUntil(deadline));
    bool woken = std::any_of(events, events + std::max(n, 0),
                             [](const epoll_event& e) { return e.data.u64 == kWakeToken; });
    // A wait that got less than a batch saw all there was; what it delivers clears this again
    // when a handler runs.
    m_fdsQuiet = n >= 0 && n < kEventBatch;
    m_skippedPolls = 0;
    m_sleep = SleepState::Awake;
    // Nobody signalled: nothing to undo under the lock. A signal sent before it saw the owner
    // awake is cleaned up by the next sleep.
    if (woken || m_signalPending) {
        std::lock_guard lock(m_mutex);
        m_woken = false;
        // Armed while the wait ended for other reasons: disarmed, or it would cut the next one short.
        if (m_signalPending && !woken) SetWake(m_epollFd, EPOLL_CTL_MOD, false);
        m_signalPending = false;
    }
    if (n > 0) Deliver(events, n);
}

int CThreadMessageQueue::PollFds(int timeoutMs) {
    epoll_event events[kEventBatch];
    int n = epoll_wait(m_epollFd, events, kEventBatch, timeoutMs);
    return n > 0 ? Deliver(events, n) : 0;
}

int CThreadMessageQueue::Deliver(const epoll_event* events, int count) {
    if (m_goneCount.load(std::memory_order_acquire) > 0) {
        std::lock_guard lock(m_mutex);
        EraseGoneLocked();
    }
    int delivered = 0;
    for (int i = 0; i < count; ++i) {
        uint64_t token = events[i].data.u64;
        if (token == kWakeToken) continue;
        // Looked up for each event: an earlier handler may have removed this watch. Without the
        // lock, as only the owner changes the map; other threads only mark a watch gone.
        auto it = m_watches.find(token);
        if (it == m_watches.end() || it->second.gone.load(std::memory_order_acquire)) continue;
        IFdWatcher* watcher = it->second.watcher;
        CHandlerScope handler;
        watcher->OnFdReady(events[i].events);
        ++delivered;
    }
    return delivered;
}

CThreadMessageQueue::Watch* CThreadMessageQueue::FindWatchLocked(uint64_t token) {
    auto it = m_watches.find(token);
    return it == m_watches.end() || it->second.gone ? nullptr : &it->second;
}

void CThreadMessageQueue::ForgetWatchLocked(Watch& w) {
    --m_watchCount;
    if (t_queue == this) {
        m_watches.erase(w.token);
        return;
    }
    // The owner may be reading the map right now: it takes the watch out itself, later.
    w.gone = true;
    m_goneTokens.push_back(w.token);
    m_goneCount.store(m_goneTokens.size(), std::memory_order_release);
}

void CThreadMessageQueue::EraseGoneLocked() {
    for (uint64_t token : m_goneTokens)
        m_watches.erase(token);
    m_goneTokens.clear();
    m_goneCount.store(0, std::memory_order_relaxed);
}

bool CThreadMessageQueue::NewerWatchOnFd(const Watch& watch) const {
    // Tokens rise: a newer watch on the same number means this one's fd was closed and reused.
    auto it = m_newestOnFd.find(watch.fd);
    return it != m_newestOnFd.end() && it->second > watch.token;
}

uint64_t CThreadMessageQueue::AddWatch(int fd, uint32_t events, IFdWatcher* watcher) {
    uint64_t token = s_lastToken.fetch_add(1, std::memory_order_relaxed) + 1;
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = token;
    {
        std::lock_guard lock(m_mutex);
        if (epoll_ctl(m_epollFd, EPOLL_CTL_ADD, fd, &ev) == 0) {
            m_fdsQuiet = false;
            EraseGoneLocked();
            m_watches.try_emplace(token, token, fd, watcher);
            m_newestOnFd[fd] = token;
            ++m_watchCount;
            return token;
        }
    }
    return 0;
}

template <class Fn>
bool CThreadMessageQueue::OnWatch(uint64_t token, Fn&& fn) {
    if (CThreadMessageQueue* own = t_queue) {
        std::lock_guard lock(own->m_mutex);
        if (Watch* w = own->FindWatchLocked(token)) return fn(*own, *w);
    }
    bool found = false, result = false;
    Threads().ForEach([&](DWORD, CThreadMessageQueue* queue) {
        if (found || queue == t_queue) return;
        std::lock_guard lock(queue->m_mutex);
        if (Watch* w = queue->FindWatchLocked(token)) {
            found = true;
            result = fn(*queue, *w);
        }
    });
    return result;
}

bool CThreadMessageQueue::ModifyWatch(uint64_t token, uint32_t events) {
    return OnWatch(token, [&](CThreadMessageQueue& queue, Watch& w) {
        if (queue.NewerWatchOnFd(w)) return false;
        epoll_event ev{};
        ev.events = events;
        ev.data.u64 = token;
        queue.m_fdsQuiet = false;
        return epoll_ctl(queue.m_epollFd, EPOLL_CTL_MOD, w.fd, &ev) == 0;
    });
}

bool CThreadMessageQueue::RemoveWatch(uint64_t token, bool closing) {
    return OnWatch(token, [&](CThreadMessageQueue& queue, Watch& w) {
        // A closed fd left the epoll set by itself; its number may now belong to a newer watch.
        if (!closing && !queue.NewerWatchOnFd(w)) epoll_ctl(queue.m_epollFd, EPOLL_CTL_DEL, w.fd, nullptr);
        queue.ForgetWatchLocked(w);
        return true;
    });
}

void CThreadMessageQueue::RemoveWindow(HWND hwnd) {
    std::erase(m_windows, hwnd);
}

void CThreadMessageQueue::Purge(HWND hwnd) {
    // The window left the table first: every post to it is done.
    TakeInbox();
    std::erase_if(m_posted, [&](const MSG& m) { return m.hwnd == hwnd; });
}
