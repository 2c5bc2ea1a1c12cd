/*
 * Runs a message loop on a detached thread. CreateThread hands Start a record on its own stack and
 * sleeps until Start has taken the thread id and made the queue. Start then runs the object's
 * virtual methods, deletes it if asked, ends the queue and sets the exit event last.
 */
#include "platform/Thread.h"

#include <pthread.h>

#include "platform/ThreadMessageQueue.h"

namespace {

constexpr size_t kStackSize = 256 * 1024;  // thousands of connection threads

struct StartInfo {
    StartInfo(CWinThread* t, DWORD id) : thread(t), threadId(id) {}
    CWinThread* thread;
    DWORD threadId;
    CEvent started;
    bool ok = false;
};

}  // namespace

CWinThread::CWinThread() : m_exitEvent(std::make_shared<CEvent>(FALSE, TRUE)) {}

BOOL CWinThread::CreateThread() {
    StartInfo info(this, CThreadMessageQueue::NewThreadId());
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kStackSize);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // Set before the thread exists: afterwards an auto-deleting object may already be gone.
    m_nThreadID = info.threadId;
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, &CWinThread::Start, &info);
    pthread_attr_destroy(&attr);
    // Keeps info alive while Start uses it. If pthread_create failed, nobody would set the event,
    // so there is no wait.
    if (rc == 0) info.started.Lock();
    if (!info.ok) m_nThreadID = 0;
    return info.ok;
}

void* CWinThread::Start(void* startInfo) {
    auto* info = static_cast<StartInfo*>(startInfo);
    CWinThread* self = info->thread;
    CThreadMessageQueue::AdoptThreadId(info->threadId);
    bool ok = CThreadMessageQueue::Current() != nullptr;
    info->ok = ok;
    // A reference of its own, as self may be deleted before the event is set.
    std::shared_ptr<CEvent> exitEvent = self->m_exitEvent;
    info->started.SetEvent();  // info is gone from here on, and on failure so is self
    if (!ok) return nullptr;

    SetThreadMessageFilter(self);
    if (self->InitInstance())
        self->Run();
    else
        self->ExitInstance();
    SetThreadMessageFilter(nullptr);
    if (self->m_bAutoDelete) delete self;
    EndThreadQueue();
    exitEvent->SetEvent();
    return nullptr;
}

BOOL CWinThread::InitInstance() {
    return FALSE;
}

int CWinThread::Run() {
    bool idle = true;
    LONG idleCount = 0;
    MSG peek;
    auto pending = [&] {
        CLoopLook look;
        return PeekMessage(&peek, 0, 0, 0, PM_NOREMOVE);
    };
    auto next = [&] {
        CLoopLook look;
        return GetMessage(&m_msgCur, 0, 0, 0);
    };
    for (;;) {
        // OnIdle gets 0, 1, 2 and so on until it returns FALSE or a message arrives; each handled
        // message starts the count again at 0.
        while (idle && !pending())
            if (!OnIdle(idleCount++)) idle = false;
        do {
            // m_msgCur now holds WM_QUIT, from which ExitInstance reads the exit code.
            if (!next()) return ExitInstance();
            RouteMessage(m_msgCur);
            idle = true;
            idleCount = 0;
        } while (pending());
    }
}

int CWinThread::ExitInstance() {
    return static_cast<int>(m_msgCur.wParam);
}

BOOL CWinThread::OnIdle(LONG) {
    return FALSE;
}

BOOL CWinThread::PreTranslateMessage(MSG* msg) {
    if (msg->hwnd != 0) return FALSE;
    OnThreadMessage(*msg);
    return TRUE;
}

void CWinThread::OnThreadMessage(const MSG&) {}

BOOL CWinThread::PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::PostThreadMessage(m_nThreadID, message, wParam, lParam);
}
