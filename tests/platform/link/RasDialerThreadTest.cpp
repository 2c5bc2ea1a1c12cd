// The dialer thread with the options the monitor engine sets: its notices, the links it adopts and
// which hang-up ends them, the settle time, a hang-up during a dial, and Stop during a command
// that never ends.
#include "platform/link/RasDialerThread.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/link/CommandDialBackEnd.h"
#include "platform/link/FakeDialBackEnd.h"
#include "tests/platform/TempRoot.h"

namespace {

// Polls every 5 ms on the caller's thread, so done runs many times and must bear repeating. The
// time is counted in sleeps, not measured, so the real wait can be somewhat longer.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000) {
    for (int waited = 0; waited < timeoutMs; waited += 5) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A last look, for a condition that came true during the final sleep.
    return done();
}

struct Notice {
    int32_t state, error;
    int64_t atMs = 0;  // on the link clock
    // The time is left out, so expected notices can be written without knowing when they come.
    bool operator==(const Notice& other) const { return state == other.state && error == other.error; }
};

// A started dialer thread with the monitor engine's options and a notice log.
class Dialer {
  public:
    Dialer(std::shared_ptr<IDialBackEnd> backEnd, std::shared_ptr<ILinkClock> clock, int dialTries = 3)
        : m_clock(clock), m_thread(std::make_unique<CRasDialerThread>(backEnd, clock)) {
        m_thread->SetIdleLimit(0);
        m_thread->SetHangUpCancelsDial(true);
        m_thread->SetNotice([this](int32_t state, int32_t error) {
            // The dialer thread may add a notice while the test reads the log, hence the lock here
            // and in Notices.
            std::lock_guard lock(m_mutex);
            m_notices.push_back({state, error, m_clock->NowMs()});
        });
        DialEntry entry;
        entry.name = "isp";
        // The thread takes the number of retries after the first dial: 3 tries become 2 retries.
        // With 0 tries it gets -1 and still dials once.
        m_thread->SetEntry(entry, dialTries - 1);
        EXPECT_TRUE(m_thread->CreateThread());
    }
    // The thread must end here, in the body. m_mutex and m_notices are declared after m_thread and
    // so are destroyed before it, while the notice function still uses them.
    ~Dialer() { Stop(); }

    // Valid only until Stop succeeds, since the thread object is gone after that. Notices can
    // still be read then.
    CRasDialerThread& Thread() { return *m_thread; }
    // Waits for the thread's end; false when it did not end within the time.
    bool Stop(int timeoutMs = 5000) {
        if (!m_thread) return true;
        // Fetched before the stop request and held by its own shared pointer, so the wait does not
        // depend on the thread object.
        std::shared_ptr<CEvent> exited = m_thread->GetExitEvent();
        m_thread->Stop();
        // After a timeout m_thread is kept, so the running thread does not lose its object and
        // Stop can be called again.
        if (!exited->Lock(static_cast<DWORD>(timeoutMs))) return false;
        m_thread.reset();
        return true;
    }
    std::vector<Notice> Notices() {
        std::lock_guard lock(m_mutex);
        return m_notices;
    }

  private:
    std::shared_ptr<ILinkClock> m_clock;
    std::unique_ptr<CRasDialerThread> m_thread;
    std::mutex m_mutex;
    std::vector<Notice> m_notices;
};

TEST(RasDialerThreadTest, TriesAndNoticesInOrder) {
    constexpr int32_t kDialing = CRasDialer::kDialing, kConnected = CRasDialer::kConnected;
    struct Case {
        const char* what;
        int dialTries;
        // Answers for the dials in order. The last one serves any further dials: a lone false
        // fails all three tries of the first case.
        std::deque<bool> answers;
        bool up;
        int dials;
        // Each try opens with {kDialing, 0}. A failure adds kDialing with the error code, a
        // success {kConnected, 0}, so three failed tries make six notices.
        std::vector<Notice> notices;
    } cases[] = {
        {"tries 3, all fail",
         3,
         {false},
         false,
         3,
         {{kDialing, 0}, {kDialing, 1}, {kDialing, 0}, {kDialing, 1}, {kDialing, 0}, {kDialing, 1}}},
        {"tries 3, second works",
         3,
         {false, true},
         true,
         2,
         {{kDialing, 0}, {kDialing, 1}, {kDialing, 0}, {kConnected, 0}}},
        {"tries 0 still dials once", 0, {false}, false, 1, {{kDialing, 0}, {kDialing, 1}}},
    };
    for (const Case& c : cases) {
        auto backEnd = std::make_shared<FakeDialBackEnd>();
        backEnd->Script(c.answers);
        Dialer dialer(backEnd, std::make_shared<FakeLinkClock>(), c.dialTries);
        // Dial returns only when all tries are over, so the counts and notices can be compared
        // without waiting.
        EXPECT_EQ(dialer.Thread().Dial(), c.up) << c.what;
        EXPECT_EQ(backEnd->GetCounts().dials, c.dials) << c.what;
        EXPECT_EQ(dialer.Notices(), c.notices) << c.what;
        EXPECT_EQ(dialer.Thread().IsConnected(), c.up) << c.what;
    }
}

TEST(RasDialerThreadTest, TheAttemptEndsOnlyAfterTheSettleTime) {
    auto clock = std::make_shared<FakeLinkClock>();
    Dialer dialer(std::make_shared<FakeDialBackEnd>(), clock);
    ASSERT_TRUE(dialer.Thread().Dial());
    std::vector<Notice> notices = dialer.Notices();
    ASSERT_EQ(notices.size(), 2u);
    // notices[1] is the connected notice. The test itself never moves the clock, so the whole gap
    // arises inside Dial, between that notice and its return.
    EXPECT_GT(clock->NowMs() - notices[1].atMs, CRasDialer::kSettleMs);
}

// A link found up is adopted without a dial and falls only to a forced hang-up. A link the thread
// dialed itself also ends on a plain hang-up, and at the thread's end unless that was switched
// off.
TEST(RasDialerThreadTest, WhichHangUpEndsWhichLink) {
    enum class End { plain, forced, exit, exitKept };
    struct Case {
        const char* what;
        bool upBefore;  // the entry's link came up outside the engine
        End end;
        int dials;
        int hangUps;
    } cases[] = {
        {"adopted, plain hang-up", true, End::plain, 0, 0},
        {"adopted, hang-up on exit", true, End::exit, 0, 0},
        {"adopted, forced hang-up", true, End::forced, 0, 1},
        {"own, plain hang-up", false, End::plain, 1, 1},
        {"own, hang-up on exit", false, End::exit, 1, 1},
        {"own, exit without the hang-up", false, End::exitKept, 1, 0},
    };
    for (const Case& c : cases) {
        auto backEnd = std::make_shared<FakeDialBackEnd>();
        backEnd->SetUp(c.upBefore);
        Dialer dialer(backEnd, std::make_shared<FakeLinkClock>());
        ASSERT_TRUE(dialer.Thread().Dial()) << c.what;
        EXPECT_TRUE(dialer.Thread().IsAnyConnected()) << c.what;
        EXPECT_EQ(dialer.Thread().GetConnectionName(), "isp") << c.what;
        if (c.end == End::plain || c.end == End::forced) {
            dialer.Thread().RequestHangUp(c.end == End::forced);
        } else {
            // No hang-up is requested in these cases; the flag is read when Stop ends the thread.
            dialer.Thread().SetHangUpOnExit(c.end == End::exit);
        }
        ASSERT_TRUE(dialer.Stop()) << c.what;  // the request runs before the thread ends
        EXPECT_EQ(backEnd->GetCounts().dials, c.dials) << c.what;
        EXPECT_EQ(backEnd->GetCounts().hangUps, c.hangUps) << c.what;
    }
}

TEST(RasDialerThreadTest, HangUpDuringADialAbandonsIt) {
    auto backEnd = std::make_shared<FakeDialBackEnd>();
    backEnd->Hold();
    Dialer dialer(backEnd, std::make_shared<FakeLinkClock>(), 3);
    // -1 means no answer yet, 0 that the dial was refused, 1 that the link is up.
    std::atomic<int> answer{-1};
    ASSERT_EQ(dialer.Thread().RequestDial([&](bool up) { answer = up; }), CRasDialerThread::Answer::pending);
    // Without this wait the hang-up could arrive before the back end was dialing, and the case
    // would not test an interrupted dial.
    backEnd->WaitDialing();
    EXPECT_TRUE(dialer.Thread().IsDialing());
    dialer.Thread().RequestHangUp(true);
    ASSERT_TRUE(WaitFor([&] { return answer.load() >= 0; }));
    EXPECT_EQ(answer.load(), 0);
    EXPECT_EQ(backEnd->GetCounts().dials, 1) << "abandoned, not retried";
    // The answer may come shortly before the dialing state is cleared, so this is polled instead
    // of read once.
    EXPECT_TRUE(WaitFor([&] { return !dialer.Thread().IsDialing(); }));
    // The next request dials again.
    backEnd->Release();
    EXPECT_TRUE(dialer.Thread().Dial());
    // One abandoned dial and one new one: the earlier hang-up must not cancel requests made after
    // it.
    EXPECT_EQ(backEnd->GetCounts().dials, 2);
}

TEST(RasDialerThreadTest, StopEndsACommandThatNeverEnds) {
    TempRoot root;
    const std::string pidFile = root.Path() + "/dial.pid";
    auto backEnd = std::make_shared<CommandDialBackEnd>([&] {
        // The dial leaves a child of its own that ignores the polite signals.
        return DialCommands{"echo $$ > " + pidFile + "; trap '' TERM INT HUP; sleep 600 & wait", "", "", ""};
    });
    // A real process needs real time, so this case uses the steady clock and not the fake one.
    Dialer dialer(backEnd, std::make_shared<SteadyLinkClock>());
    std::atomic<int> answer{-1};
    dialer.Thread().RequestDial([&](bool up) { answer = up; });
    pid_t group = 0;
    // The file may be missing or still empty at first; reading then fails and the poll tries
    // again. The number is the shell's pid, used below as its group id.
    ASSERT_TRUE(WaitFor([&] { return std::ifstream(pidFile) >> group && group > 0; }));
    EXPECT_TRUE(dialer.Thread().IsDialing());
    auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(dialer.Stop(5000)) << "the thread did not end";
    // Far below the child's 600 s sleep. As TERM, INT and HUP are ignored, and the sleep inherits
    // that, only a kill can end it this soon.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    EXPECT_EQ(answer.load(), 0) << "the asker was refused";
    // Signal 0 delivers nothing and only asks whether the group exists. Zombies still count until
    // they are reaped, so the answer can lag and is polled.
    EXPECT_TRUE(WaitFor([&] { return kill(-group, 0) != 0; })) << "the command's group outlived Stop";
    std::vector<Notice> notices = dialer.Notices();
    ASSERT_EQ(notices.size(), 2u);
    // The kill shows as error 128 + 9 = 137. Two notices in all mean that no retry followed,
    // though three tries were allowed; the final 0 is a time and is not compared.
    EXPECT_EQ(notices[1], (Notice{CRasDialer::kDialing, 128 + SIGKILL, 0}));
}

}  // namespace
