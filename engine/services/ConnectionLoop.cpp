#include "engine/services/ConnectionLoop.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "engine/services/ProxyConnection.h"
#include "engine/services/ProxyConnectionThread.h"
#include "engine/services/ProxySocket.h"
#include "engine/services/SharedListener.h"
#include "platform/MessageLoop.h"
#include "platform/PipePool.h"
#include "platform/Time.h"
#include "platform/TimerList.h"
#include "shared/socketcore/ASocket.h"
#include "shared/socketcore/SocketSink.h"

namespace {
constexpr UINT_PTR kDeadlineTimer = 1;
constexpr UINT_PTR kUnusedTimer = 2;

struct Slot {
    CConnectionLoop* loop;
    DWORD threadId;
    size_t hosted;
};

// The running loops and how many workers each hosts, and the open stream listeners that they all
// watch. A loop leaves the list (under the lock) before it ends, and only while it hosts none, so
// a post to a listed loop always arrives. Never destroyed: an unused loop may still be ending when
// the process exits.
std::mutex& s_lock = *new std::mutex;
std::vector<Slot>& s_slots = *new std::vector<Slot>;
std::vector<std::shared_ptr<CSharedListener>>& s_listeners =
    *new std::vector<std::shared_ptr<CSharedListener>>;
size_t s_starting = 0;  // loops being started, not yet listed
thread_local CConnectionLoop* t_current = nullptr;

Slot* FindSlot(const CConnectionLoop* loop) {
    for (Slot& slot : s_slots)
        if (slot.loop == loop) return &slot;
    return nullptr;
}

// Under the lock: the loop hosting the fewest workers; null when none runs.
Slot* LeastBusy() {
    auto best = std::min_element(s_slots.begin(), s_slots.end(),
                                 [](const Slot& a, const Slot& b) { return a.hosted < b.hosted; });
    return best == s_slots.end() ? nullptr : &*best;
}

// Under the lock: the least busy loop, or null when another should start first.
Slot* LeastBusyUnlessAllBusy() {
    Slot* best = LeastBusy();
    bool room = s_slots.size() + s_starting < CConnectionLoop::MaxLoops();
    return best && best->hosted > 0 && room ? nullptr : best;
}

// Under the lock: counts the worker on the slot and posts it there.
bool HandTo(Slot& slot, CProxyConnectionThread* worker) {
    worker->SetLoopThreadId(slot.threadId);
    if (!::PostThreadMessage(slot.threadId, CConnectionLoop::WM_HOST, 0, reinterpret_cast<LPARAM>(worker)))
        return false;
    ++slot.hosted;
    return true;
}

void PostToAllLocked(UINT message) {
    for (const Slot& slot : s_slots)
        ::PostThreadMessage(slot.threadId, message, 0, 0);
}
}  // namespace

// One loop's watch of one shared listener: its readiness is taken here, or posted behind what
// the loop has queued when it comes while the loop is not looking for its next message.
class CConnectionLoop::CListenWatch final : public IFdWatcher {
  public:
    CListenWatch(CConnectionLoop& loop, std::shared_ptr<CSharedListener> listener)
        : m_loop(loop), m_listener(std::move(listener)) {}
    CSharedListener& Listener() const { return *m_listener; }
    void OnFdReady(uint32_t) override {
        if (MayRouteNow())
            m_listener->Accept(m_loop);
        else
            ::PostThreadMessage(m_loop.m_nThreadID, WM_ACCEPT, m_listener->Id(), 0);
    }

  private:
    CConnectionLoop& m_loop;
    const std::shared_ptr<CSharedListener> m_listener;
};

CConnectionLoop::CConnectionLoop() = default;
CConnectionLoop::~CConnectionLoop() = default;

CConnectionLoop* CConnectionLoop::Start() {
    // Started outside the lock: the start waits for the new thread.
    auto* loop = new CConnectionLoop;
    bool started = loop->CreateThread();
    std::lock_guard lock(s_lock);
    --s_starting;
    if (!started) {
        delete loop;
        return nullptr;
    }
    s_slots.push_back(Slot{loop, loop->m_nThreadID, 0});
    // Listed before it learns of the listeners: one opened meanwhile is posted to it too.
    ::PostThreadMessage(loop->m_nThreadID, WM_LISTENERS, 0, 0);
    return loop;
}

bool CConnectionLoop::Host(CProxyConnectionThread* worker) {
    {
        std::lock_guard lock(s_lock);
        if (Slot* best = LeastBusyUnlessAllBusy()) return HandTo(*best, worker);
        ++s_starting;
    }
    CConnectionLoop* started = Start();
    std::lock_guard lock(s_lock);
    Slot* slot = started ? FindSlot(started) : nullptr;
    if (!slot) slot = LeastBusy();
    return slot && HandTo(*slot, worker);
}

DWORD CConnectionLoop::PlaceAccepted() {
    std::lock_guard lock(s_lock);
    Slot* self = FindSlot(this);
    if (!self) return m_nThreadID;  // ending: it hosts the client itself, as Release expects none
    Slot* best = LeastBusy();
    Slot& target = best->hosted + 2 <= self->hosted ? *best : *self;
    ++target.hosted;
    return target.threadId;
}

void CConnectionLoop::Unplace(DWORD loopThreadId) {
    std::lock_guard lock(s_lock);
    for (Slot& slot : s_slots)
        if (slot.threadId == loopThreadId && slot.hosted > 0 && --slot.hosted == 0)
            // Its check for being unused may have found it counted: it looks again.
            ::PostThreadMessage(slot.threadId, WM_LISTENERS, 0, 0);
}

bool CConnectionLoop::HandOver(DWORD loopThreadId, CProxyConnectionThread* worker) {
    if (::PostThreadMessage(loopThreadId, WM_HOST, 0, reinterpret_cast<LPARAM>(worker))) return true;
    worker->SetLoopThreadId(m_nThreadID);
    Unplace(loopThreadId);
    std::lock_guard lock(s_lock);
    if (Slot* self = FindSlot(this)) ++self->hosted;
    return false;
}

void CConnectionLoop::GrowIfAllBusy() {
    {
        std::lock_guard lock(s_lock);
        if (LeastBusyUnlessAllBusy()) return;
        ++s_starting;
    }
    Start();
}

bool CConnectionLoop::Share(std::shared_ptr<CSharedListener> listener) {
    {
        std::lock_guard lock(s_lock);
        s_listeners.push_back(std::move(listener));
        if (!s_slots.empty()) {
            PostToAllLocked(WM_LISTENERS);
            return true;
        }
        ++s_starting;
    }
    return Start() != nullptr;
}

void CConnectionLoop::Unshare(const CSharedListener& listener) {
    std::lock_guard lock(s_lock);
    if (std::erase_if(s_listeners, [&](const auto& open) { return open.get() == &listener; }) > 0)
        PostToAllLocked(WM_LISTENERS);
}

bool CConnectionLoop::PostToWorker(DWORD loopThreadId, uint32_t workerId, UINT message, LPARAM argument) {
    if (loopThreadId == 0) return false;
    WPARAM target = static_cast<WPARAM>(workerId) | (static_cast<WPARAM>(message) << 32);
    return ::PostThreadMessage(loopThreadId, WM_WORKER, target, argument);
}

CConnectionLoop* CConnectionLoop::Current() {
    return t_current;
}

size_t CConnectionLoop::MaxLoops() {
    // Asked again at most once a second: the process may be moved to other CPUs while it runs.
    static std::atomic<size_t> s_max{0};
    static std::atomic<DWORD> s_asked{0};
    DWORD now = GetTickCount();
    size_t max = s_max.load(std::memory_order_relaxed);
    if (max != 0 && now - s_asked.load(std::memory_order_relaxed) < 1000) return max;
    cpu_set_t cpus;
    max = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? static_cast<size_t>(std::max(1, CPU_COUNT(&cpus)))
                                                        : 1;
    s_asked.store(now, std::memory_order_relaxed);
    s_max.store(max, std::memory_order_relaxed);
    return max;
}

size_t CConnectionLoop::Count() {
    std::lock_guard lock(s_lock);
    return s_slots.size();
}

std::map<DWORD, size_t> CConnectionLoop::Hosted() {
    std::lock_guard lock(s_lock);
    std::map<DWORD, size_t> hosted;
    for (const Slot& slot : s_slots)
        hosted.emplace(slot.threadId, slot.hosted);
    return hosted;
}

BOOL CConnectionLoop::InitInstance() {
    t_current = this;
    // Ends unless a worker comes, should the hand-over that started it have failed.
    SetTimer(0, kUnusedTimer, kEndWhenUnusedMs);
    return TRUE;
}

int CConnectionLoop::ExitInstance() {
    for (auto& [id, watch] : m_listens)
        watch->Listener().Unwatch(*this);
    m_listens.clear();
    t_current = nullptr;
    return CWinThread::ExitInstance();
}

void CConnectionLoop::Adopt(CProxyConnectionThread* worker) {
    KillTimer(0, kUnusedTimer);
    m_workers.emplace(worker->Id(), std::unique_ptr<CProxyConnectionThread>(worker));
    worker->Start(*this);
}

void CConnectionLoop::Release(CProxyConnectionThread& worker) {
    ClearDeadline(worker);
    auto hosted = m_workers.extract(worker.Id());
    if (hosted.empty()) return;
    DeleteAfterHandler(hosted.mapped().release());
    bool unused;
    {
        std::lock_guard lock(s_lock);
        Slot* slot = FindSlot(this);
        unused = slot && --slot->hosted == 0;
    }
    if (unused) SetTimer(0, kUnusedTimer, kEndWhenUnusedMs);
}

BOOL CConnectionLoop::PreTranslateMessage(MSG* msg) {
    if (msg->hwnd == 0) return CWinThread::PreTranslateMessage(msg);
    // A socket notice: handled, then the connection it belongs to is looked at.
    CProxyConnectionThread* owner = OwnerOfNotice(*msg);
    uint32_t id = owner ? owner->Id() : 0;
    // A notice for this thread's own sockets goes to their sink straight, as its window would
    // pass it on, without looking the window up in the process's table.
    CSocketSink* sink = CSocketSink::OfThisThread();
    if (msg->message == WM_SOCKET_NOTIFY && sink && msg->hwnd == sink->Window()) {
        CHandlerScope handler;
        sink->OnNotice(msg->wParam, msg->lParam);
    } else {
        DispatchMessage(msg);
    }
    // Deleted workers go after the handler, but one that ended has left the map.
    if (id != 0)
        if (auto it = m_workers.find(id); it != m_workers.end()) it->second->CheckConnection();
    return TRUE;
}

CProxyConnectionThread* CConnectionLoop::OwnerOfNotice(const MSG& msg) const {
    if (msg.message != WM_SOCKET_NOTIFY) return nullptr;
    CASocket* found = CASocket::LookupSocketHandle(SocketOfNotice(msg.wParam));
    // The run-time class answers in a few compares where dynamic_cast walks the type tree; this
    // runs for every notice.
    if (!found || !found->IsKindOf(RUNTIME_CLASS(CProxySocket))) return nullptr;
    CProxyConnection* connection = static_cast<CProxySocket*>(found)->GetConnection();
    return connection ? connection->GetThread() : nullptr;
}

void CConnectionLoop::OnThreadMessage(const MSG& msg) {
    switch (msg.message) {
        case WM_HOST:
            Adopt(reinterpret_cast<CProxyConnectionThread*>(msg.lParam));
            return;
        case WM_LISTENERS:
            SyncListeners();
            // The last loop stays while listeners are open: it looks again whether it may end.
            if (m_workers.empty()) SetTimer(0, kUnusedTimer, kEndWhenUnusedMs);
            return;
        case WM_ACCEPT:
            if (auto it = m_listens.find(static_cast<uint32_t>(msg.wParam)); it != m_listens.end())
                it->second->Listener().Accept(*this);
            return;
        case WM_WORKER: {
            // A message for a worker that has gone is dropped.
            auto it = m_workers.find(static_cast<uint32_t>(msg.wParam));
            if (it == m_workers.end()) return;
            it->second->OnThreadMessage(MSG{0, static_cast<UINT>(msg.wParam >> 32), 0, msg.lParam, msg.time});
            return;
        }
        case WM_TIMER:
            KillTimer(0, msg.wParam);
            if (msg.wParam == kDeadlineTimer) {
                m_timerDue = 0;
                OnDeadlines();
                return;
            }
            if (msg.wParam == kUnusedTimer) {
                bool stays = false;
                {
                    std::lock_guard lock(s_lock);
                    Slot* slot = FindSlot(this);
                    if (!slot || slot->hosted != 0) return;
                    stays = !s_listeners.empty() && s_slots.size() == 1;
                    if (!stays) std::erase_if(s_slots, [this](const Slot& s) { return s.loop == this; });
                }
                if (stays) {
                    // The last loop stays for the listeners; unused, it keeps no relay pipes.
                    CPipePool::ReleaseHere();
                    return;
                }
                SyncListeners();  // unlisted: it watches none
                PostQuitMessage(0);
            }
            return;
        default:
            return;
    }
}

void CConnectionLoop::SyncListeners() {
    std::vector<std::shared_ptr<CSharedListener>> open;
    {
        std::lock_guard lock(s_lock);
        if (FindSlot(this)) open = s_listeners;
    }
    auto isOpen = [&](uint32_t id) {
        return std::any_of(open.begin(), open.end(),
                           [id](const auto& listener) { return listener->Id() == id; });
    };
    for (auto it = m_listens.begin(); it != m_listens.end();) {
        if (isOpen(it->first)) {
            ++it;
            continue;
        }
        it->second->Listener().Unwatch(*this);
        DeleteAfterHandler(it->second.release());
        it = m_listens.erase(it);
    }
    for (const auto& listener : open) {
        if (m_listens.count(listener->Id())) continue;
        auto watch = std::make_unique<CListenWatch>(*this, listener);
        if (listener->Watch(*this, *watch)) m_listens.emplace(listener->Id(), std::move(watch));
    }
}

void CConnectionLoop::SetDeadline(CProxyConnectionThread& worker, DWORD now, DWORD deadline) {
    ClearDeadline(worker);
    int32_t wait = static_cast<int32_t>(deadline - now);
    uint64_t due = CTimerList::Now() + static_cast<uint64_t>(std::max(wait, 1));
    m_deadlines.emplace(due, worker.Id());
    worker.m_deadlineDue = due;
    ArmTimer();
}

void CConnectionLoop::ClearDeadline(CProxyConnectionThread& worker) {
    if (worker.m_deadlineDue == 0) return;
    m_deadlines.erase({worker.m_deadlineDue, worker.Id()});
    worker.m_deadlineDue = 0;
}

void CConnectionLoop::OnDeadlines() {
    uint64_t now = CTimerList::Now();
    std::vector<uint32_t> due;
    while (!m_deadlines.empty() && m_deadlines.begin()->first <= now) {
        uint32_t id = m_deadlines.begin()->second;
        m_deadlines.erase(m_deadlines.begin());
        if (auto it = m_workers.find(id); it != m_workers.end()) {
            it->second->m_deadlineDue = 0;
            it->second->OnDeadline();
            due.push_back(id);
        }
    }
    // Checked once all are off the set: a check may set the worker's next deadline.
    for (uint32_t id : due)
        if (auto it = m_workers.find(id); it != m_workers.end()) it->second->CheckConnection();
    ArmTimer();
}

void CConnectionLoop::ArmTimer() {
    if (m_deadlines.empty()) return;  // a timer still set finds nothing due and stays off
    uint64_t first = m_deadlines.begin()->first;
    if (m_timerDue != 0 && m_timerDue <= first) return;
    uint64_t now = CTimerList::Now();
    UINT wait = first > now ? static_cast<UINT>(std::min<uint64_t>(first - now, 0x7FFFFFFF)) : 1;
    if (SetTimer(0, kDeadlineTimer, wait)) m_timerDue = first;
}
