// Hidden windows: a handle (a process-wide 32-bit number from a table, never an address) that
// receives messages on the thread that created it. The engines are headless, so visibility is
// only a flag.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "platform/MessageLoop.h"
#include "platform/Types.h"

class CThreadMessageQueue;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;

// RunModalLoop: show the window when the loop first runs out of messages.
constexpr DWORD MLF_SHOWONIDLE = 0x0001;

class CWnd {
  public:
    CWnd() = default;
    // Destroys the window; WM_DESTROY then reaches only CWnd's own WindowProc, so a subclass that
    // handles it destroys the window in its own destructor.
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // A hidden window owned by the calling thread; WM_CREATE is sent to it and -1 refuses it.
    BOOL CreateMessageWindow(std::string_view windowName);
    // On the owning thread only: WM_DESTROY while the handle still works, then the handle, its
    // timers and its queued messages are gone and a modal loop of the window ends.
    BOOL DestroyWindow();
    static CWnd* FromHandle(HWND hwnd);
    HWND GetSafeHwnd() const { return m_hWnd; }

    std::string GetWindowText() const { return m_windowName; }
    void SetWindowText(std::string_view text) { m_windowName = text; }

    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse);
    BOOL KillTimer(UINT_PTR id);

    // TRUE when the window was visible before.
    BOOL ShowWindow(int command);
    BOOL IsWindowVisible() const { return m_visible; }

    // Dispatches the thread's messages until EndModalLoop (its result) or WM_QUIT (re-posted for
    // the outer loops; -1) or the window's destruction (-1).
    int RunModalLoop(DWORD flags = 0);
    // May be called from any thread.
    void EndModalLoop(int result);

    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // WM_CLOSE destroys the window; everything else gives 0.
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_hWnd = 0;

  private:
    void StopModalLoop(int result);

    std::string m_windowName;
    CThreadMessageQueue* m_queue = nullptr;
    DWORD m_ownerThread = 0;
    std::atomic<bool> m_visible{false};
    std::atomic<bool> m_continueModal{false};
    std::atomic<int> m_modalResult{-1};
    bool m_inModalLoop = false;
    bool m_destroying = false;
};

BOOL IsWindow(HWND hwnd);
// The window's own thread only.
BOOL DestroyWindow(HWND hwnd);
