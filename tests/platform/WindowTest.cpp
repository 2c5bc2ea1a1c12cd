/*
 * Checks windows, timers and modal loops by driving real handles and a real message queue. Most
 * cases run on a fresh thread, so no message or window of an earlier case can reach them. A
 * handler given to a recording window steers the case through its return value or by calling back
 * into the window, and the recorded list shows the order of arrival. Windows belong to the thread
 * that created them, so the cases with a second thread reach across only by sent or posted
 * messages and EndModalLoop. An ASSERT inside a lambda leaves that lambda alone; the test body
 * around it goes on.
 */
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "tests/platform/WindowThread.h"

namespace {

constexpr UINT WM_TEST = WM_USER + 100;

TEST(Window, CreationKeepsTheNameAndSendsCreate) {
    OnFreshThread([] {
        CRecordingWindow window;
        ASSERT_TRUE(window.CreateMessageWindow("Socket Notification Sink"));
        EXPECT_EQ(window.GetWindowText(), "Socket Notification Sink");
        // No loop runs here, so WM_CREATE must have been delivered inside CreateMessageWindow,
        // before it returned.
        EXPECT_EQ(window.messages, std::vector<UINT>{WM_CREATE});
        EXPECT_TRUE(IsWindow(window.m_hWnd));
        EXPECT_EQ(CWnd::FromHandle(window.m_hWnd), &window);
        EXPECT_FALSE(window.CreateMessageWindow("again"));
    });
}

TEST(Window, CreateRefusedByTheWindowLeavesNoHandle) {
    OnFreshThread([] {
        CRecordingWindow window([](CRecordingWindow&, UINT message, WPARAM, LPARAM) -> LRESULT {
            // Answering WM_CREATE with -1 refuses the creation. The handler replaces DefWindowProc
            // altogether, so it must give a harmless 0 for everything else.
            return message == WM_CREATE ? -1 : 0;
        });
        EXPECT_FALSE(window.CreateMessageWindow("refused"));
        EXPECT_EQ(window.m_hWnd, 0u);
    });
}

TEST(Window, DestroyedHandleIsDeadForGood) {
    OnFreshThread([] {
        bool handleWorkedInDestroy = false;
        CRecordingWindow window([&](CRecordingWindow& self, UINT message, WPARAM, LPARAM) -> LRESULT {
            // Both checks need the handle during WM_DESTROY: KillTimer succeeds only if timer 1,
            // set below, has outlived the start of the destruction.
            if (message == WM_DESTROY) handleWorkedInDestroy = IsWindow(self.m_hWnd) && self.KillTimer(1);
            return 0;
        });
        ASSERT_TRUE(window.CreateMessageWindow("short-lived"));
        // The copy is needed because m_hWnd is 0 after the destruction, while the checks below ask
        // about the old value.
        HWND hwnd = window.m_hWnd;
        window.SetTimer(1, 10);
        window.PostMessage(WM_TEST);
        window.PostMessage(WM_TEST);
        ASSERT_TRUE(window.DestroyWindow());
        EXPECT_TRUE(handleWorkedInDestroy);
        EXPECT_EQ(window.m_hWnd, 0u);
        EXPECT_FALSE(IsWindow(hwnd));
        EXPECT_EQ(CWnd::FromHandle(hwnd), nullptr);
        EXPECT_FALSE(PostMessage(hwnd, WM_TEST, 0, 0));
        MSG msg;
        EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));  // queued ones went with it
        EXPECT_FALSE(window.DestroyWindow());

        CRecordingWindow next;
        ASSERT_TRUE(next.CreateMessageWindow("next"));
        // A new window must not get the old number at once, or a stale copy of the handle would
        // reach the wrong window.
        EXPECT_NE(next.m_hWnd, hwnd);
        EXPECT_FALSE(IsWindow(hwnd));
    });
}

TEST(Window, CloseDestroysByDefault) {
    OnFreshThread([] {
        CRecordingWindow window;
        ASSERT_TRUE(window.CreateMessageWindow("closing"));
        window.SendMessage(WM_CLOSE);
        EXPECT_EQ(window.m_hWnd, 0u);
        // The list stands in parentheses because the macro would otherwise split it at its commas.
        EXPECT_EQ(window.messages, (std::vector<UINT>{WM_CREATE, WM_CLOSE, WM_DESTROY}));
    });
}

TEST(Window, ThreadEndDestroysItsWindows) {
    // The object is made outside the thread on purpose: its destructor calls DestroyWindow, which
    // would hide whether the thread's end does the work.
    auto window = std::make_unique<CRecordingWindow>();
    HWND hwnd = 0;
    OnFreshThread([&] {
        ASSERT_TRUE(window->CreateMessageWindow("left behind"));
        hwnd = window->m_hWnd;
    });
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(window->m_hWnd, 0u);
    EXPECT_EQ(window->messages.back(), WM_DESTROY);
}

TEST(Window, OnlyTheOwningThreadDestroysOrSetsTimers) {
    CWindowThread owner;
    ASSERT_TRUE(owner.Start());
    // These calls come from the test's thread, not the owner's. Both must be refused and leave the
    // window alive.
    EXPECT_FALSE(DestroyWindow(owner.Hwnd()));
    EXPECT_EQ(SetTimer(owner.Hwnd(), 1, 10), 0u);
    EXPECT_TRUE(IsWindow(owner.Hwnd()));
    owner.Stop();
}

TEST(Window, VisibilityIsAFlag) {
    OnFreshThread([] {
        CWnd window;
        ASSERT_TRUE(window.CreateMessageWindow("flag"));
        EXPECT_FALSE(window.IsWindowVisible());
        // ShowWindow returns the visibility from before the call: false on the first show, true on
        // the hide that follows.
        EXPECT_FALSE(window.ShowWindow(SW_SHOW));
        EXPECT_TRUE(window.IsWindowVisible());
        EXPECT_TRUE(window.ShowWindow(SW_HIDE));
        EXPECT_FALSE(window.IsWindowVisible());
    });
}

TEST(Window, ModalLoopEndsWithItsResultAndShowsOnIdle) {
    OnFreshThread([] {
        CRecordingWindow window([](CRecordingWindow& self, UINT message, WPARAM w, LPARAM) -> LRESULT {
            if (message == WM_TEST) self.EndModalLoop(static_cast<int>(w));
            if (message == WM_TIMER) self.EndModalLoop(3);
            return 0;
        });
        ASSERT_TRUE(window.CreateMessageWindow("modal"));
        // The message is queued before the loop starts, so the loop finds work at once and ends
        // with 17 from wParam without going idle.
        window.PostMessage(WM_TEST, 17);
        EXPECT_EQ(window.RunModalLoop(MLF_SHOWONIDLE), 17);
        EXPECT_FALSE(window.IsWindowVisible());  // never idle before the end
        window.SetTimer(1, 30);                  // idle first, then the timer ends the loop
        EXPECT_EQ(window.RunModalLoop(MLF_SHOWONIDLE), 3);
        EXPECT_TRUE(window.IsWindowVisible());
    });
}

TEST(Window, ModalLoopNestedInAHandlerStillGetsTimers) {
    OnFreshThread([] {
        CRecordingWindow dialog;
        ASSERT_TRUE(dialog.CreateMessageWindow("dialog"));
        int ticks = 0;
        int nested = 0;
        CRecordingWindow main([&](CRecordingWindow& self, UINT message, WPARAM, LPARAM) -> LRESULT {
            // This blocks the handler of main, so the dialog's loop has to dispatch main's timer
            // messages itself. The third tick ends it with 42, and the outer loop then stops
            // because nested is no longer 0.
            if (message == WM_TEST) nested = dialog.RunModalLoop();
            if (message == WM_TIMER && ++ticks == 3) dialog.EndModalLoop(42);
            return 0;
        });
        ASSERT_TRUE(main.CreateMessageWindow("main"));
        main.SetTimer(1, 10);
        main.PostMessage(WM_TEST);
        MSG msg;
        while (nested == 0 && GetMessage(&msg, 0, 0, 0))
            DispatchMessage(&msg);
        EXPECT_EQ(nested, 42);
        EXPECT_EQ(ticks, 3);
    });
}

TEST(Window, QuitEndsTheModalLoopAndReachesTheOuterLoop) {
    OnFreshThread([] {
        CRecordingWindow window;
        ASSERT_TRUE(window.CreateMessageWindow("modal"));
        window.PostMessage(WM_QUIT, 9);  // as a shutdown posts it to the window
        EXPECT_EQ(window.RunModalLoop(), -1);
        MSG msg;
        // GetMessage returns false for WM_QUIT. The modal loop took the quit and must pass it on
        // with its code 9, or the outer loop would wait here forever.
        EXPECT_FALSE(GetMessage(&msg, 0, 0, 0));
        EXPECT_EQ(msg.wParam, 9u);
    });
}

TEST(Window, ModalLoopEndsFromAnotherThreadAndWhenItsWindowDies) {
    CEvent entered;
    CWindowThread owner([&](CRecordingWindow& self, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == WM_TEST) {
            entered.SetEvent();
            return self.RunModalLoop();
        }
        if (message == WM_TEST + 1) self.DestroyWindow();
        return 0;
    });
    ASSERT_TRUE(owner.Start());
    std::atomic<LRESULT> result{0};
    std::atomic<bool> done{false};
    std::thread sender([&] {
        result = SendMessage(owner.Hwnd(), WM_TEST, 0, 0);
        done = true;
    });
    entered.Lock();
    while (!done) {  // until the loop has surely started
        // The event is set before RunModalLoop is entered, so a single call could come too early;
        // it is repeated until the sender has its answer.
        owner.window.EndModalLoop(5);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    sender.join();
    EXPECT_EQ(result, 5);

    std::thread again([&] { result = SendMessage(owner.Hwnd(), WM_TEST, 0, 0); });
    entered.Lock();
    // Once is enough here: a posted message stays queued until the modal loop takes it. The window
    // then dies under the loop, which returns -1.
    PostMessage(owner.Hwnd(), WM_TEST + 1, 0, 0);
    again.join();
    EXPECT_EQ(result, -1);
    owner.Stop();
}

}  // namespace
