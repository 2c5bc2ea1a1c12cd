// Test peers for the message loop: a window that records what it receives and hands each message
// to a handler, a loop thread that serves one such window, and fresh threads to run a test on.
#pragma once

#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Thread.h"
#include "platform/Window.h"

class CRecordingWindow : public CWnd {
  public:
    using Handler = std::function<LRESULT(CRecordingWindow&, UINT, WPARAM, LPARAM)>;

    explicit CRecordingWindow(Handler handler = {}) : m_handler(std::move(handler)) {}
    ~CRecordingWindow() override { DestroyWindow(); }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        messages.push_back(message);
        if (m_handler) return m_handler(*this, message, wParam, lParam);
        return DefWindowProc(message, wParam, lParam);
    }

    std::vector<UINT> messages;  // touched by the owning thread only

  private:
    Handler m_handler;
};

class CWindowThread : public CWinThread {
  public:
    explicit CWindowThread(CRecordingWindow::Handler handler = {}) : window(std::move(handler)) {
        m_bAutoDelete = FALSE;
    }

    // Starts the thread and waits until its window exists.
    bool Start() { return CreateThread() && m_ready.Lock(5000); }
    // Asks the thread to quit and waits for its end.
    void Stop() {
        auto ended = GetExitEvent();
        PostThreadMessage(WM_QUIT, 0, 0);
        ended->Lock();
    }
    HWND Hwnd() const { return m_hwnd; }

    BOOL InitInstance() override {
        if (!window.CreateMessageWindow("test window")) return FALSE;
        m_hwnd = window.m_hWnd;
        m_ready.SetEvent();
        return TRUE;
    }
    int ExitInstance() override {
        window.DestroyWindow();
        return CWinThread::ExitInstance();
    }

    CRecordingWindow window;

  private:
    CEvent m_ready{FALSE, TRUE};
    HWND m_hwnd = 0;
};

// Runs fn on a fresh thread (so with a fresh queue) and waits for it.
inline void OnFreshThread(const std::function<void()>& fn) {
    std::thread(fn).join();
}

// The same with a window that the fresh thread owns.
inline void OnWindowThread(const std::function<void(CRecordingWindow&)>& fn) {
    OnFreshThread([&] {
        CRecordingWindow window;
        ASSERT_TRUE(window.CreateMessageWindow("test"));
        fn(window);
    });
}
