/*
 * Runs message-loop threads and checks their life from CreateThread to the exit event. Tests steer
 * a thread by posting messages to its id and end it with WM_QUIT. What happened inside is written
 * to a Journal owned by the test, and the fields that are not atomic are read only after the exit
 * event. That event is fetched before the quit is posted, because a self-deleting thread object
 * may be gone right after it.
 */
#include "platform/Thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/Window.h"

namespace {

constexpr UINT WM_TEST = WM_USER + 100;

// Polls for about 5 seconds at most, 1000 rounds of 5 ms, and checks once more at the end so that
// a late success still counts.
template <class Condition>
bool Eventually(Condition condition) {
    for (int i = 0; i < 1000 && !condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return condition();
}

// What a thread saw, kept outside the thread object so it survives the object's self-deletion.
struct Journal {
    std::vector<UINT> threadMessages;
    std::atomic<int> idleCalls{0};
    std::atomic<bool> deleted{false};
    // Stays -1 until ExitInstance has run, which tells a missing call from an exit code of 0.
    int exitCode = -1;
    size_t stackSize = 0;
    // Manual reset, so the signal is still there if the thread initialises before the test starts
    // to wait.
    CEvent initialised{FALSE, TRUE};
};

// Reports each stage of its life to the journal, which it holds by reference and which must
// therefore outlive it. The init argument becomes the result of InitInstance.
class CJournalThread : public CWinThread {
  public:
    CJournalThread(Journal& journal, BOOL init = TRUE) : m_journal(journal), m_init(init) {}
    ~CJournalThread() override { m_journal.deleted = true; }

    // Runs on the new thread, so pthread_self measures the stack that CreateThread gave it. The
    // event is set after the size is stored.
    BOOL InitInstance() override {
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &m_journal.stackSize);
        pthread_attr_destroy(&attr);
        m_journal.initialised.SetEvent();
        return m_init;
    }
    int ExitInstance() override {
        m_journal.exitCode = CWinThread::ExitInstance();
        return m_journal.exitCode;
    }
    BOOL OnIdle(LONG) override {
        ++m_journal.idleCalls;
        // FALSE asks for no further idle calls until another message has been handled.
        return FALSE;
    }
    void OnThreadMessage(const MSG& msg) override {
        m_journal.threadMessages.push_back(msg.message);
        if (msg.message == WM_TEST + 1) {  // a nested wait still routes thread messages
            // Nothing sets this event, so the wait lasts its full 50 ms and pumps messages
            // meanwhile.
            CEvent never;
            WaitPumping(never, 50);
        }
    }

  private:
    Journal& m_journal;
    BOOL m_init;
};

TEST(Thread, RunsUntilQuitThenDeletesItselfAndSignalsItsEnd) {
    Journal journal;
    auto* thread = new CJournalThread(journal);
    ASSERT_TRUE(thread->CreateThread());
    DWORD id = thread->m_nThreadID;
    auto ended = thread->GetExitEvent();
    EXPECT_NE(id, GetCurrentThreadId());
    EXPECT_TRUE(PostThreadMessage(id, WM_TEST + 1, 0, 0));
    // Gives the thread time to enter the nested wait. The outer message is recorded before that
    // wait begins, so the expected order holds even when the second is handled inside it.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(PostThreadMessage(id, WM_TEST, 0, 0));  // arrives during the nested wait
    EXPECT_TRUE(PostThreadMessage(id, WM_QUIT, 3, 0));
    ASSERT_TRUE(ended->Lock(5000));
    EXPECT_TRUE(journal.deleted);
    EXPECT_EQ(journal.exitCode, 3);
    EXPECT_EQ(journal.threadMessages, (std::vector<UINT>{WM_TEST + 1, WM_TEST}));
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)  // sanitizers resize stacks
    EXPECT_EQ(journal.stackSize, 256u * 1024u);
#endif
    EXPECT_FALSE(PostThreadMessage(id, WM_TEST, 0, 0));
}

TEST(Thread, FailedInitInstanceGoesStraightToExitInstance) {
    Journal journal;
    CJournalThread thread(journal, FALSE);
    // The object lives on the stack, so the thread must not delete it.
    thread.m_bAutoDelete = FALSE;
    ASSERT_TRUE(thread.CreateThread());
    ASSERT_TRUE(thread.GetExitEvent()->Lock(5000));
    EXPECT_FALSE(journal.deleted);
    EXPECT_EQ(journal.exitCode, 0);
    EXPECT_FALSE(thread.PostThreadMessage(WM_TEST, 0, 0));
}

TEST(Thread, IdleIsCalledWhenTheQueueRunsEmptyNotContinuously) {
    Journal journal;
    CJournalThread thread(journal);
    thread.m_bAutoDelete = FALSE;
    ASSERT_TRUE(thread.CreateThread());
    journal.initialised.Lock();
    // A loaded machine may delay the calls but never adds any: wait for the lower bound, then
    // give a continuous caller time to show itself.
    ASSERT_TRUE(Eventually([&] { return journal.idleCalls >= 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Idle calls so far become the baseline. If quiet is 1, one posted message must bring the
    // count to 2 or 3; a loop that idles continuously would go far beyond that in 50 ms.
    int quiet = journal.idleCalls;
    EXPECT_LE(quiet, 2);
    thread.PostThreadMessage(WM_TEST, 0, 0);
    ASSERT_TRUE(Eventually([&] { return journal.idleCalls >= quiet + 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_LE(journal.idleCalls, quiet + 2);
    auto ended = thread.GetExitEvent();
    thread.PostThreadMessage(WM_QUIT, 0, 0);
    // The thread uses both locals, so it has to end before they leave scope.
    ASSERT_TRUE(ended->Lock(5000));
}

// Many threads stopped at once, each with a window and a timer, while their peers still post.
TEST(Thread, ManyThreadsStopCooperatively) {
    class CTicker : public CWinThread {
      public:
        BOOL InitInstance() override {
            m_window.CreateMessageWindow("ticker");
            return m_window.SetTimer(1, 10) != 0;
        }
        // The window is destroyed on the thread that created it, before the base class finishes
        // the exit.
        int ExitInstance() override {
            m_window.DestroyWindow();
            return CWinThread::ExitInstance();
        }
        CWnd m_window;
    };
    std::vector<std::shared_ptr<CEvent>> ends;
    std::vector<DWORD> ids;
    for (int i = 0; i < 50; ++i) {
        auto* t = new CTicker;
        ASSERT_TRUE(t->CreateThread());
        ends.push_back(t->GetExitEvent());
        ids.push_back(t->m_nThreadID);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // All quits are posted before any end is awaited, so the threads shut down side by side.
    for (DWORD id : ids)
        EXPECT_TRUE(PostThreadMessage(id, WM_QUIT, 0, 0));
    for (auto& end : ends)
        EXPECT_TRUE(end->Lock(5000));
    // Once a thread has ended, its id no longer accepts messages.
    for (DWORD id : ids)
        EXPECT_FALSE(PostThreadMessage(id, WM_TEST, 0, 0));
}

}  // namespace
