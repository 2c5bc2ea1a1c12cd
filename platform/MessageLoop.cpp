/*
 * Serves the calling thread's message loop, mostly by handing calls to its CThreadMessageQueue.
 * Kept here, per thread, are the message filter, the depth of running handlers and the tasks
 * waiting for them to return. Each CHandlerScope, such as the one in RouteMessage, raises the
 * depth while it lives, and the waiting tasks run when it falls back to zero.
 */
#include "platform/MessageLoop.h"

#include "platform/ThreadMessageQueue.h"
#include "platform/Time.h"

#include <vector>

namespace {
thread_local IMessageFilter* t_filter = nullptr;
thread_local int t_handlerDepth = 0;
thread_local std::vector<std::function<void()>> t_afterHandler;
thread_local bool t_runningTasks = false;
}  // namespace

CHandlerScope::CHandlerScope() {
    ++t_handlerDepth;
}

CHandlerScope::~CHandlerScope() {
    if (--t_handlerDepth == 0) RunTasksAfterHandlers();
}

void RunAfterHandler(std::function<void()> task) {
    if (t_handlerDepth > 0)
        t_afterHandler.push_back(std::move(task));
    else
        task();
}

void RunTasksAfterHandlers() {
    // A task may queue more (a deletion that deletes others): they run here too, in turn. The list
    // keeps its room: most handlers queue a deletion or two.
    if (t_runningTasks || t_afterHandler.empty()) return;
    // The flag stops a nested run: a task that enters and leaves a CHandlerScope brings the depth
    // back to 0 and so calls this function again.
    struct Running {
        Running() { t_runningTasks = true; }
        ~Running() {
            t_afterHandler.clear();
            t_runningTasks = false;
        }
    } running;
    for (size_t i = 0; i < t_afterHandler.size(); ++i) {
        // Moved out first, because a task that queues another may make the vector reallocate while
        // it runs.
        std::function<void()> task = std::move(t_afterHandler[i]);
        task();
    }
}

BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    return CThreadMessageQueue::PostToThread(threadId, MSG{0, message, wParam, lParam, GetTickCount()});
}

void PostQuitMessage(int exitCode) {
    if (CThreadMessageQueue* queue = CThreadMessageQueue::Current()) queue->PostQuit(exitCode);
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last) {
    CThreadMessageQueue* queue = CThreadMessageQueue::Current();
    if (!queue) {
        *msg = MSG{0, WM_QUIT, 0, 0, GetTickCount()};  // a thread without a queue can only stop
        return FALSE;
    }
    MessageRange range{hwnd, first, last};
    while (!queue->Retrieve(range, true, msg))
        queue->WaitForInput(range);
    return msg->message != WM_QUIT;
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove) {
    CThreadMessageQueue* queue = CThreadMessageQueue::Current();
    return queue && queue->Retrieve(MessageRange{hwnd, first, last}, (remove & PM_REMOVE) != 0, msg);
}

BOOL WaitMessage() {
    CThreadMessageQueue* queue = CThreadMessageQueue::Current();
    return queue && queue->Wait(nullptr, 0, INFINITE) != WAIT_TIMEOUT;
}

DWORD GetCurrentThreadId() {
    return CThreadMessageQueue::CurrentThreadId();
}

DWORD MsgWaitForEvents(CEvent* const* events, DWORD count, DWORD timeout) {
    CThreadMessageQueue* queue = CThreadMessageQueue::Current();
    return queue ? queue->Wait(events, count, timeout) : WAIT_FAILED;
}

bool WaitPumping(CEvent& event, DWORD timeout) {
    uint64_t deadline = CTimerList::Now() + (timeout == INFINITE ? 0 : timeout);
    CEvent* events[] = {&event};
    for (;;) {
        if (event.TryConsume()) return true;
        MSG msg;
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // The peek has taken WM_QUIT off the queue, so it is posted again.
                PostQuitMessage(static_cast<int>(msg.wParam));
                return event.TryConsume();
            }
            RouteMessage(msg);
        }
        DWORD left = INFINITE;
        if (timeout != INFINITE) {
            uint64_t now = CTimerList::Now();
            // Checked before the subtraction, which is unsigned: with deadline 1000 and now 1040
            // it would wrap to a huge wait.
            if (now >= deadline) return event.TryConsume();
            left = static_cast<DWORD>(deadline - now);
        }
        DWORD result = MsgWaitForEvents(events, 1, left);
        // The wait has already reset an auto-reset event, so TryConsume here would miss it.
        if (result == WAIT_OBJECT_0) return true;
        // With one event, WAIT_OBJECT_0 + 1 means new input, so the loop goes round; a time-out or
        // a failure ends it.
        if (result != WAIT_OBJECT_0 + 1) return false;
    }
}

void SetThreadMessageFilter(IMessageFilter* filter) {
    t_filter = filter;
}

void RouteMessage(MSG& msg) {
    // Covers the filter as well as the dispatch, so an object that either passes to
    // DeleteAfterHandler lives until both are done.
    CHandlerScope handler;
    if (t_filter && t_filter->PreTranslateMessage(&msg)) return;
    DispatchMessage(&msg);
}

uint64_t WatchFd(int fd, uint32_t events, IFdWatcher* watcher) {
    CThreadMessageQueue* queue = CThreadMessageQueue::Current();
    if (!queue) return 0;
    return queue->AddWatch(fd, events, watcher);
}

bool ModifyFdWatch(uint64_t token, uint32_t events) {
    // Goes by the token and not through Current(), since the caller may be on another thread than
    // the watch.
    return CThreadMessageQueue::ModifyWatch(token, events);
}

bool UnwatchFd(uint64_t token, bool closing) {
    return CThreadMessageQueue::RemoveWatch(token, closing);
}

CLoopLook::CLoopLook() : m_was(false) {
    if (CThreadMessageQueue* queue = CThreadMessageQueue::Current()) {
        // The old state is kept so that a look made inside another leaves the outer one marked
        // when it ends.
        m_was = queue->LoopLooking();
        queue->SetLoopLooking(true);
    }
}

CLoopLook::~CLoopLook() {
    if (CThreadMessageQueue* queue = CThreadMessageQueue::Current()) queue->SetLoopLooking(m_was);
}

bool MayRouteNow() {
    CThreadMessageQueue* queue = CThreadMessageQueue::Current();
    return queue && queue->MayRouteNow();
}

void RouteNow(const MSG& msg) {
    if (CThreadMessageQueue* queue = CThreadMessageQueue::Current()) queue->RouteNow(msg);
}

void EndThreadQueue() {
    CThreadMessageQueue::EndCurrent();
}
