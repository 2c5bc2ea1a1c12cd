// One thread's message queue (see MessageLoop.h for the rules it keeps). One descriptor of its own,
// an epoll set holding the fd watches. Another thread wakes the owner only while it sleeps: in the
// epoll set by arming the process's one wake descriptor there, or, while the owner waits for an
// answer and leaves its fds for later, through a condition variable. Messages posted and sent by
// other threads sit behind one mutex; the owner's own posts, and the posts it has taken in from
// other threads, sit in a queue of its own that needs no lock; timers belong to the owner alone.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/MessageLoop.h"
#include "platform/MessageRange.h"
#include "platform/Sync.h"
#include "platform/TimerList.h"
#include "platform/Types.h"

class CThreadMessageQueue final : public IEventWaiter {
  public:
    // A message sent from another thread, on the sender's stack until the answer is in.
    struct SentMessage {
        MSG msg;
        CThreadMessageQueue* sender;
        LRESULT result = 0;
        bool done = false;
    };

    // The calling thread's queue, made on first use; null when it cannot be made or has ended.
    static CThreadMessageQueue* Current();
    // The calling thread's queue when it has one; never makes one.
    static CThreadMessageQueue* IfAny();
    // Ends the calling thread's queue (also done when the thread ends).
    static void EndCurrent();
    // Posts to a thread's living queue; false when there is none.
    static bool PostToThread(DWORD threadId, const MSG& msg);
    // Thread ids: a fresh one for a thread about to start, which adopts it as its first act.
    static DWORD NewThreadId();
    static void AdoptThreadId(DWORD id);
    static DWORD CurrentThreadId();

    // Any thread.
    bool Post(const MSG& msg);
    bool QueueSent(SentMessage* sent);
    void Wake() override;
    static bool ModifyWatch(uint64_t token, uint32_t events);
    static bool RemoveWatch(uint64_t token, bool closing = false);

    // The owning thread only.
    void PostQuit(int exitCode);
    // See MessageLoop.h (CLoopLook, MayRouteNow, RouteNow).
    void SetLoopLooking(bool looking) { m_loopLooking = looking; }
    bool LoopLooking() const { return m_loopLooking; }
    bool MayRouteNow() const;
    void RouteNow(MSG msg);
    bool Retrieve(const MessageRange& range, bool remove, MSG* out);
    // Blocks until something may have arrived for the range.
    void WaitForInput(const MessageRange& range);
    DWORD Wait(CEvent* const* events, DWORD count, DWORD timeout);
    LRESULT AwaitReply(SentMessage& sent);
    void Reply(SentMessage* sent, LRESULT result);
    uint64_t AddWatch(int fd, uint32_t events, IFdWatcher* watcher);
    CTimerList& Timers() { return m_timers; }
    void AddWindow(HWND hwnd) { m_windows.push_back(hwnd); }
    void RemoveWindow(HWND hwnd);
    bool HasWindow(HWND hwnd) const {
        return std::find(m_windows.begin(), m_windows.end(), hwnd) != m_windows.end();
    }
    // Drops the posted messages of a window that is gone.
    void Purge(HWND hwnd);
    DWORD ThreadId() const { return m_threadId; }

  private:
    enum class SleepState { Awake, ForReply, ForInput };
    struct Watch {
        // Made in place in the map: an atomic member makes it neither copyable nor movable.
        Watch(uint64_t token, int fd, IFdWatcher* watcher) : token(token), fd(fd), watcher(watcher) {}
        uint64_t token;
        int fd;
        IFdWatcher* watcher;
        std::atomic<bool> gone{false};  // removed by another thread; the owner erases it
    };

    // Apart, so that Current() costs a few instructions once the queue exists.
    [[gnu::noinline]] static CThreadMessageQueue* MakeCurrent();
    CThreadMessageQueue(DWORD threadId, int epollFd);
    ~CThreadMessageQueue();
    void End();
    void SignalLocked();
    void TakeInbox();
    void ServeSent();
    int PollFds(int timeoutMs);
    bool SkipPoll();
    int Deliver(const struct epoll_event* events, int count);
    void Sleep(std::optional<uint64_t> deadline, SleepState state);
    Watch* FindWatchLocked(uint64_t token);
    void ForgetWatchLocked(Watch& w);
    void EraseGoneLocked();
    bool NewerWatchOnFd(const Watch& watch) const;
    template <class Fn>
    static bool OnWatch(uint64_t token, Fn&& fn);

    const DWORD m_threadId;
    const int m_epollFd;

    std::mutex m_mutex;
    std::condition_variable m_replyWake;  // the owner sleeps on it while awaiting an answer
    // Posted by other threads since the owner last looked. The owner moves them behind its own
    // before each look and before each post of its own, so all posts keep one order.
    std::deque<MSG> m_inbox;
    std::atomic<size_t> m_inboxCount{0};  // m_inbox.size(), for the owner without the lock
    std::deque<SentMessage*> m_sent;
    std::atomic<size_t> m_sentCount{0};  // m_sent.size(), for the owner without the lock
    // By token. Changed by the owner only, under the lock; so the owner reads it without.
    std::unordered_map<uint64_t, Watch> m_watches;
    std::vector<uint64_t> m_goneTokens;  // marked gone by other threads, for the owner to erase
    std::atomic<size_t> m_goneCount{0};  // m_goneTokens.size(), for the owner without the lock
    // The newest token ever given to each fd number: an older one's fd was closed and reused.
    std::unordered_map<int, uint64_t> m_newestOnFd;
    std::atomic<unsigned> m_watchCount{0};  // read by the owner without the lock
    bool m_woken = false;                   // an event was set or an answer came in
    bool m_dead = false;                    // written by the owner only
    // Under the lock, except that the owner wakes without it and then looks whether it was signalled.
    std::atomic<SleepState> m_sleep{SleepState::Awake};
    std::atomic<bool> m_signalPending{false};  // the sleeping owner was signalled

    // Owner only.
    std::deque<MSG> m_posted;  // in posting order
    bool m_ownInput = false;   // posted or quit by the owner since it last looked
    bool m_quit = false;
    int m_quitCode = 0;
    CTimerList m_timers;
    std::vector<HWND> m_windows;
    unsigned m_postedSincePoll = 0;
    bool m_loopLooking = false;
    // The last look at the fds found nothing and since then no handler ran and no watch was
    // added or changed (the latter from any thread).
    std::atomic<bool> m_fdsQuiet{false};
    unsigned m_skippedPolls = 0;
};
