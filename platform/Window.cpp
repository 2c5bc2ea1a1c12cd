/*
 * Ties window handles to objects and to the message queues of the threads that made them, through
 * one process-wide table. A post goes into the owner's queue and comes back through
 * DispatchMessage to WindowProc; a send calls WindowProc directly on the owner's thread, or else
 * queues the message there and waits for the answer. Creation, destruction and timers belong to
 * the owning thread, and a modal loop is a nested message loop that runs until its continue flag
 * drops.
 */
#include "platform/Window.h"

#include "platform/HandleTable.h"
#include "platform/ThreadMessageQueue.h"
#include "platform/Time.h"

namespace {

// Both pointers are borrowed. DestroyWindow or the destructor takes the entry out before the
// window object is gone.
struct WindowEntry {
    CWnd* wnd;
    CThreadMessageQueue* queue;
};

// Leaked on purpose: other threads may still post while the process exits.
CHandleTable<HWND, WindowEntry>& Windows() {
    static auto* table = new CHandleTable<HWND, WindowEntry>;
    return *table;
}

// The window when it belongs to the calling thread (only that thread may destroy it, so the
// pointer stays good while the caller uses it).
CWnd* OwnWindow(HWND hwnd) {
    CWnd* own = nullptr;
    DWORD self = CThreadMessageQueue::CurrentThreadId();
    Windows().With(hwnd, [&](const WindowEntry& e) {
        if (e.queue->ThreadId() == self) own = e.wnd;
    });
    return own;
}

}  // namespace

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    bool posted = false;
    MSG msg{hwnd, message, wParam, lParam, GetTickCount()};
    // To a window of the calling thread (a socket's notice, most often): its own queue, without the
    // process's table.
    if (CThreadMessageQueue* own = CThreadMessageQueue::IfAny(); own && own->HasWindow(hwnd))
        return own->Post(msg);
    // Stays false when the handle is unknown or the owner's queue refuses the message.
    Windows().With(hwnd, [&](const WindowEntry& e) { posted = e.queue->Post(msg); });
    return posted;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The sender needs a queue of its own even to send, because it waits for the answer in it.
    CThreadMessageQueue* self = CThreadMessageQueue::Current();
    if (!self) return 0;
    CThreadMessageQueue::SentMessage sent{MSG{hwnd, message, wParam, lParam, GetTickCount()}, self};
    CWnd* direct = nullptr;
    bool queued = false;
    // The lookup only decides the route. WindowProc and the wait come after it has returned, so a
    // handler that uses the table again does not run inside it. `sent` lives on this stack, which
    // holds because AwaitReply returns only with the answer in.
    Windows().With(hwnd, [&](const WindowEntry& e) {
        if (e.queue == self)
            direct = e.wnd;
        else
            queued = e.queue->QueueSent(&sent);
    });
    if (direct) return direct->WindowProc(message, wParam, lParam);
    return queued ? self->AwaitReply(sent) : 0;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (msg->hwnd == 0) return 0;
    // Looked up at dispatch, so a message whose window has gone since it was retrieved gives 0.
    CWnd* wnd = OwnWindow(msg->hwnd);
    CHandlerScope handler;
    return wnd ? wnd->WindowProc(msg->message, msg->wParam, msg->lParam) : 0;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse) {
    CThreadMessageQueue* queue = CThreadMessageQueue::Current();
    // Handle 0 asks for a timer of the thread itself; another thread's window is refused.
    if (!queue || (hwnd != 0 && !OwnWindow(hwnd))) return 0;
    return queue->Timers().Set(hwnd, id, elapse);
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    CThreadMessageQueue* queue = CThreadMessageQueue::Current();
    return queue && queue->Timers().Kill(hwnd, id);
}

BOOL IsWindow(HWND hwnd) {
    return hwnd != 0 && Windows().With(hwnd, [](const WindowEntry&) {});
}

BOOL DestroyWindow(HWND hwnd) {
    CWnd* wnd = OwnWindow(hwnd);
    return wnd && wnd->DestroyWindow();
}

CWnd::~CWnd() {
    // From a foreign thread the window cannot be destroyed properly; at least nothing reaches
    // this object any more.
    if (m_hWnd && !DestroyWindow()) Windows().Remove(m_hWnd);
}

CWnd* CWnd::FromHandle(HWND hwnd) {
    CWnd* wnd = nullptr;
    Windows().With(hwnd, [&](const WindowEntry& e) { wnd = e.wnd; });
    return wnd;
}

BOOL CWnd::CreateMessageWindow(std::string_view windowName) {
    if (m_hWnd) return FALSE;
    CThreadMessageQueue* queue = CThreadMessageQueue::Current();
    if (!queue) return FALSE;
    m_windowName = windowName;
    m_queue = queue;
    m_ownerThread = queue->ThreadId();
    // Registered before WM_CREATE, so the handler can already post to the handle and set timers on
    // it. A refusal therefore goes through the full DestroyWindow, and WM_DESTROY is seen as well.
    m_hWnd = Windows().Add(WindowEntry{this, queue});
    queue->AddWindow(m_hWnd);
    if (WindowProc(WM_CREATE, 0, 0) == -1) {
        DestroyWindow();
        return FALSE;
    }
    return TRUE;
}

BOOL CWnd::DestroyWindow() {
    if (!m_hWnd || m_destroying || m_ownerThread != CThreadMessageQueue::CurrentThreadId()) return FALSE;
    // Makes a second call from within the WM_DESTROY handler return FALSE instead of recursing.
    m_destroying = true;
    WindowProc(WM_DESTROY, 0, 0);
    HWND hwnd = m_hWnd;
    // Out of the table and the queue's window list before the purge: new posts no longer find the
    // window, and Purge then drops those already queued.
    Windows().Remove(hwnd);
    m_queue->Timers().KillWindow(hwnd);
    m_queue->RemoveWindow(hwnd);
    m_queue->Purge(hwnd);
    m_hWnd = 0;
    m_destroying = false;
    if (m_inModalLoop) StopModalLoop(-1);
    return TRUE;
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse) {
    return m_hWnd ? ::SetTimer(m_hWnd, id, elapse) : 0;
}

BOOL CWnd::KillTimer(UINT_PTR id) {
    return m_hWnd && ::KillTimer(m_hWnd, id);
}

BOOL CWnd::ShowWindow(int command) {
    return m_visible.exchange(command != SW_HIDE);
}

// Empties the queue, then sleeps until more arrives. The flag is raised on entry, so only an
// EndModalLoop made after that ends this loop.
int CWnd::RunModalLoop(DWORD flags) {
    if (!m_hWnd) return -1;
    m_inModalLoop = true;
    m_continueModal = true;
    bool showOnIdle = (flags & MLF_SHOWONIDLE) != 0;
    MSG msg;
    for (;;) {
        // The flag is tested before each retrieval: once a handler ends the loop, the messages
        // still queued are left for the outer loop.
        while (m_continueModal && PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                StopModalLoop(-1);
                break;
            }
            RouteMessage(msg);
        }
        if (!m_continueModal) break;
        if (showOnIdle) {
            ShowWindow(SW_SHOWNORMAL);
            showOnIdle = false;
        }
        WaitMessage();
    }
    m_inModalLoop = false;
    return m_modalResult;
}

void CWnd::StopModalLoop(int result) {
    // The result is stored before the flag drops, so a loop on another thread that sees the flag
    // down reads this result.
    m_modalResult = result;
    m_continueModal = false;
}

void CWnd::EndModalLoop(int result) {
    // On the owner's thread no wake-up is needed, as the loop tests the flag when the running
    // handler returns.
    StopModalLoop(result);
    // A loop on another thread may be asleep.
    if (m_ownerThread != CThreadMessageQueue::CurrentThreadId()) ::PostMessage(m_hWnd, WM_NULL, 0, 0);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) DestroyWindow();
    return 0;
}
