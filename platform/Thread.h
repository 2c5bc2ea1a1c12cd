// Threads that run a message loop. A thread object starts the thread with CreateThread; the thread
// runs InitInstance, then Run (the message loop) until WM_QUIT, then ExitInstance, and with
// m_bAutoDelete the object then deletes itself. Stopping is cooperative: post WM_QUIT and wait for
// the exit event.
#pragma once

#include <memory>

#include "platform/MessageLoop.h"
#include "platform/Sync.h"
#include "platform/Types.h"

class CWinThread : public IMessageFilter {
  public:
    CWinThread();
    virtual ~CWinThread() = default;
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;

    // Starts the thread on a small stack (256 KiB); returns once the thread takes messages, so
    // PostThreadMessage works at once. FALSE when the thread or its queue cannot be made (the
    // object is then not deleted).
    BOOL CreateThread();

    // FALSE (the default) skips Run: ExitInstance follows at once.
    virtual BOOL InitInstance();
    // GetMessage and dispatch (through PreTranslateMessage) until WM_QUIT, calling OnIdle when the
    // queue runs empty; returns ExitInstance's result.
    virtual int Run();
    // The exit code: WM_QUIT's wParam.
    virtual int ExitInstance();
    // TRUE asks for more idle calls before the thread sleeps.
    virtual BOOL OnIdle(LONG count);
    // Thread messages (hwnd 0) go to OnThreadMessage and are not dispatched.
    BOOL PreTranslateMessage(MSG* msg) override;
    virtual void OnThreadMessage(const MSG& msg);

    BOOL PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // Manual-reset, set once the thread has ended: after ExitInstance, the self-deletion and the end
    // of its queue. Take it while the object surely lives (before asking the thread to quit).
    std::shared_ptr<CEvent> GetExitEvent() const { return m_exitEvent; }

    DWORD m_nThreadID = 0;
    BOOL m_bAutoDelete = TRUE;

  protected:
    MSG m_msgCur{};  // the message being handled

  private:
    static void* Start(void* startInfo);

    std::shared_ptr<CEvent> m_exitEvent;
};
