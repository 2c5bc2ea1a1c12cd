// The per-thread message loop: every thread that uses these calls gets its own queue of posted
// messages, sent messages, timers and file-descriptor watches. The queue is created on first use
// and dies with its thread: sends pending to it then return 0, its windows are destroyed, posts to
// it fail.
//
// A thread reads its queue in this order: messages sent from other threads are served first
// (inside every Get/Peek/wait, by calling the window directly); then posted messages in posting
// order; then WM_QUIT from PostQuitMessage once nothing is posted; then WM_TIMER. A timer yields
// WM_TIMER only when nothing else is waiting, at most one per timer however late, and its next
// period starts when that message is removed. Waiting costs one kernel wait: the earliest timer is
// the wait's deadline, nothing ticks.
//
// No lock is held while a handler runs: handlers may post, send, set and kill timers, create and
// destroy windows and run nested loops.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/Sync.h"
#include "platform/Types.h"

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

// False when the window is gone or its thread has ended.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// On the window's own thread a direct call. From another thread: waits for the handler's result
// while serving messages sent to the calling thread (two threads sending to each other do not
// block); 0 when the window is gone or its thread ends before answering.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// A message with hwnd 0 to the thread's queue; false when the thread has no queue or has ended.
BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// Makes the calling thread's loop see WM_QUIT (wParam = exitCode) once its posted messages are read.
void PostQuitMessage(int exitCode);

// Waits for a message within the filter (hwnd 0: any, thread messages included; range 0, 0: all);
// FALSE for WM_QUIT.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last);
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove);
// Calls the window's WindowProc when the window belongs to the calling thread; thread messages
// (hwnd 0) go nowhere.
LRESULT DispatchMessage(const MSG* msg);
// Sleeps until input arrives that the thread has not yet looked at with Get/Peek.
BOOL WaitMessage();

// A window's timers are per (window, id); thread timers (hwnd 0) also, and id 0 asks for a fresh
// id. Only the thread that owns the window sets or kills its timers. Returns the id, 0 on failure.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// A process-wide 32-bit number, not reused while the process runs (until it wraps).
DWORD GetCurrentThreadId();

// Waits until one of the events is set (WAIT_OBJECT_0 + its index; an auto-reset event is then
// reset), until new input arrives for the thread (WAIT_OBJECT_0 + count), or the time-out
// (WAIT_TIMEOUT). Messages sent from other threads are served meanwhile.
DWORD MsgWaitForEvents(CEvent* const* events, DWORD count, DWORD timeout);
// Dispatches the calling thread's messages (through RouteMessage) until the event is set or the
// time runs out; true when the event was set. WM_QUIT ends the wait early and stays pending for
// the outer loop.
bool WaitPumping(CEvent& event, DWORD timeout);

// What a thread's own loop does with a message before dispatching it; the thread object installs
// one (CWinThread), so nested loops handle thread messages as the main loop does.
class IMessageFilter {
  public:
    // TRUE when the message was handled and must not be dispatched.
    virtual BOOL PreTranslateMessage(MSG* msg) = 0;

  protected:
    ~IMessageFilter() = default;
};
void SetThreadMessageFilter(IMessageFilter* filter);
// Handles one retrieved message as the thread's loop would: its filter, then DispatchMessage.
void RouteMessage(MSG& msg);

// Runs `task` once the handler now running on this thread has returned (the outermost one when
// handlers nest), or at once when none runs; tasks left at the thread's end run then. Deleting an
// object this way lets every call still on the stack for it finish first, so nobody re-checks
// liveness after each call that might have deleted it.
void RunAfterHandler(std::function<void()> task);
template <class T>
void DeleteAfterHandler(T* object) {
    if (object) RunAfterHandler([object] { delete object; });
}
// Marks a handler's run on this thread: dispatches, routed messages and fd deliveries hold one.
class CHandlerScope {
  public:
    CHandlerScope();
    ~CHandlerScope();
    CHandlerScope(const CHandlerScope&) = delete;
    CHandlerScope& operator=(const CHandlerScope&) = delete;
};
// Runs the tasks that wait for the end of handlers; for the thread's end.
void RunTasksAfterHandlers();

// File-descriptor watches, for the socket layer. A watch belongs to the thread that made it:
// readiness is reported there, from inside GetMessage, PeekMessage and the waits above, by a call
// of OnFdReady with the epoll event bits. A watcher typically posts a message to a window of the
// same thread. The bits passed to WatchFd and ModifyFdWatch go to epoll as they are:
// - level-triggered (plain) watches are reported on every look at the queue until the condition
//   is consumed, so a watcher that only posts a notice should use EPOLLONESHOT and re-arm with
//   ModifyFdWatch once the notice has been handled (or EPOLLET);
// - a token is never handed out twice; once UnwatchFd returns, nothing more is delivered for it,
//   even when its fd number has meanwhile been closed and reused by a new watch;
// - unwatch before closing the fd, or at least before the number can be watched again.
// ModifyFdWatch and UnwatchFd may be called from any thread; a delivery already running on the
// watching thread still completes, so delete a watcher on its own thread.
// Readiness is looked for without blocking when the posted queue runs empty (and now and then
// while it does not); the thread blocks in epoll only when nothing else is due.
class IFdWatcher {
  public:
    virtual void OnFdReady(uint32_t events) = 0;

  protected:
    ~IFdWatcher() = default;
};
// 0 on failure (errno set), e.g. when the fd is already watched by this thread.
uint64_t WatchFd(int fd, uint32_t events, IFdWatcher* watcher);
bool ModifyFdWatch(uint64_t token, uint32_t events);
// `closing`: the caller closes the fd next and holds its only reference, so the close takes it out
// of the epoll set and no system call is spent on that here.
bool UnwatchFd(uint64_t token, bool closing = false);

// The thread's own loop marks its looks for the next message with a CLoopLook. Readiness that a
// watcher finds meanwhile may then be routed at once (RouteNow) instead of queued, when nothing is
// queued ahead of it (MayRouteNow): the loop would route that message next anyway, and the queue
// costs two locks and a search. Handlers never run inside any other Get, Peek or wait.
class CLoopLook {
  public:
    CLoopLook();
    ~CLoopLook();
    CLoopLook(const CLoopLook&) = delete;
    CLoopLook& operator=(const CLoopLook&) = delete;

  private:
    bool m_was;
};
// The calling thread's loop is looking and nothing is queued: a message made now may be routed at
// once. A watcher asks under the lock that orders its messages, and routes after releasing it.
bool MayRouteNow();
// Routes the message as the loop would (RouteMessage); the look is suspended while it runs.
void RouteNow(const MSG& msg);

// Ends the calling thread's queue now, as its end would; used by thread objects so that the end is
// complete before they report it.
void EndThreadQueue();
