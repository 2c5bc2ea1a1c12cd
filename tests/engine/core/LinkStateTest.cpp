// The engine's link rules on a scripted dial back end, satellite control and clock: who dials,
// how often, what is hung up and when the engine may stop.
#include "engine/core/LinkState.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "platform/link/FakeDialBackEnd.h"
#include "tests/platform/TempRoot.h"

namespace {

// Polls for what another thread brings about. The time-out counts the sleeps, not the time the
// check itself takes: 5000 gives 1000 checks 5 ms apart. The call after the loop still catches a
// condition that came true during the last sleep.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000) {
    for (int waited = 0; waited < timeoutMs; waited += 5) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

DialEntry Entry(const std::string& user) {
    DialEntry entry;
    entry.name = "isp";
    entry.userId = user;
    entry.password = "pw";
    return entry;
}

// A route table without a default route: the machine is offline unless the dialer says otherwise.
class LinkStateTest : public ::testing::Test {
  protected:
    // The header line alone makes a table that can be read and holds no route. It has to be
    // written before Make() points the link tables at this root.
    LinkStateTest() {
        std::filesystem::create_directories(m_root.Path() + "/net");
        std::ofstream(m_root.Path() + "/net/route") << "Iface\tDestination\n";
    }
    // The link takes whatever m_backEnd is at this moment, so a test that wants a fresh back end
    // replaces it before calling this. Without an argument the missing satellite control is used,
    // which leaves the link to the dialer.
    std::unique_ptr<CLinkState> Make(std::unique_ptr<ISatelliteControl> satellite = nullptr) {
        if (!satellite) satellite = std::make_unique<MissingSatelliteControl>();
        auto tables = std::make_unique<SystemLinkTables>(
            m_root.Path(), [] { return std::vector<AddressRow>{}; }, [](const std::string&) { return 0; });
        return std::make_unique<CLinkState>(m_backEnd, m_clock, std::move(satellite),
                                            std::make_unique<CSnmpMibReader>(std::move(tables), m_clock));
    }
    // The answer of a connection's request, waiting for a pending one.
    static bool Connect(CLinkState& link) {
        std::promise<bool> answer;
        auto answered = answer.get_future();
        // The callback holds the promise by reference, so this frame must outlive a pending
        // request; get() below keeps it until the answer is in.
        auto result = link.RequestConnection([&](bool up) { answer.set_value(up); });
        if (result != CLinkState::Answer::pending) return result == CLinkState::Answer::up;
        return answered.get();
    }

    TempRoot m_root;
    // Shared with the link, so a test can script the dials and read the counts while the link's
    // own thread uses the same object.
    std::shared_ptr<FakeDialBackEnd> m_backEnd = std::make_shared<FakeDialBackEnd>();
    std::shared_ptr<FakeLinkClock> m_clock = std::make_shared<FakeLinkClock>();
};

TEST_F(LinkStateTest, WhoDialsAndHowOften) {
    struct Case {
        const char* what;
        bool canDial;  // a dial command is set
        std::string user;
        int dialTries;
        // The results of successive dials. The single false of the "all fail" row has to serve for
        // all three tries.
        std::deque<bool> answers;
        bool up;
        int dials;
        int hangUps;  // a failed attempt takes down what it set up
    } cases[] = {
        {"no command, empty user", false, "", 3, {true}, true, 0, 0},
        {"no command, a user", false, "me", 3, {true}, true, 0, 0},
        {"command, empty user", true, "", 3, {true}, true, 1, 0},
        {"tries 3, all fail", true, "me", 3, {false}, false, 3, 3},
        {"tries 3, second works", true, "me", 3, {false, true}, true, 2, 1},
        {"tries 0 still dials once", true, "me", 0, {false}, false, 1, 1},
        {"tries -5 still dials once", true, "me", -5, {true}, true, 1, 0},
    };
    // Row "second works", traced: dial 1 fails and is taken down, which is the one hang-up; dial 2
    // works and stays up; the third try is never used. So 2 dials and 1 hang-up.
    for (const Case& c : cases) {
        // A new back end for each row starts the counts at zero; otherwise the dials of earlier
        // rows would be added in.
        m_backEnd = std::make_shared<FakeDialBackEnd>();
        m_backEnd->SetCanDial(c.canDial);
        m_backEnd->Script(c.answers);
        auto link = Make();
        link->Configure(Entry(c.user), c.dialTries, 300, true);
        EXPECT_EQ(Connect(*link), c.up) << c.what;
        EXPECT_EQ(m_backEnd->GetCounts().dials, c.dials) << c.what;
        EXPECT_EQ(m_backEnd->GetCounts().hangUps, c.hangUps) << c.what;
        if (c.dials > 0 && c.up) {
            EXPECT_TRUE(link->IsConnected()) << c.what;
        }
        // Without a dial command the request is answered "up" so that the connection may go ahead,
        // but no link was made: the answer is true while IsConnected() is false.
        if (!c.canDial) {
            EXPECT_FALSE(link->IsConnected()) << c.what;
        }
    }
}

TEST_F(LinkStateTest, WithoutAutoDialNothingDials) {
    auto link = Make();
    link->Configure(Entry("me"), 3, 300, false);
    // True means the asker may go ahead, not that something was dialled; the count below tells the
    // two apart.
    EXPECT_TRUE(Connect(*link));
    EXPECT_EQ(m_backEnd->GetCounts().dials, 0);
}

TEST_F(LinkStateTest, OneDialWhileUpAndAskersJoinThePendingOne) {
    auto link = Make();
    link->Configure(Entry("me"), 3, 300, true);
    // Set before the askers start, so that the first dial stays pending and the others find it
    // under way instead of a finished link.
    m_backEnd->Hold();
    std::vector<std::future<bool>> askers;
    for (int i = 0; i < 5; ++i)
        askers.push_back(std::async(std::launch::async, [&] { return Connect(*link); }));
    m_backEnd->WaitDialing();
    // A dial under way is enough to refuse the stop, before any link is up.
    EXPECT_TRUE(link->RefusesShutDown());
    m_backEnd->Release();
    for (auto& asker : askers)
        EXPECT_TRUE(asker.get());
    // Polled, because the askers can have their answers a moment before the dialer's thread is
    // through with the dial.
    EXPECT_TRUE(WaitFor([&] { return !link->RefusesShutDown(); }));
    EXPECT_TRUE(Connect(*link));
    EXPECT_LE(m_backEnd->GetCounts().dials, 2);  // a late asker may find the link up in a second pass
    EXPECT_EQ(m_backEnd->GetCounts().hangUps, 0);
}

TEST_F(LinkStateTest, IdleHangUpOnAFakeClock) {
    auto link = Make();
    link->Configure(Entry("me"), 3, 300, true);
    ASSERT_TRUE(Connect(*link));
    // Counted from the dial's end, which includes the 5 s settle time.
    m_clock->Advance(299000);
    // The use comes 299 s into a limit of 300 s and starts the count again. After the next 299 s
    // the link is 598 s old but only 299 s idle, so it must stay up.
    link->Touch();
    m_clock->Advance(299000);
    link->Dialer()->SetIdleLimit(300);  // wakes the thread to look again
    // A hang-up that must not come cannot be waited for, so the woken thread gets 50 ms of real
    // time in which it could wrongly act.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(m_backEnd->GetCounts().hangUps, 0);
    // 299000 + 1001 ms makes 300001 ms without use, just past the limit of 300 s.
    m_clock->Advance(1001);
    link->Dialer()->SetIdleLimit(300);
    EXPECT_TRUE(WaitFor([&] { return m_backEnd->GetCounts().hangUps == 1; }));
    EXPECT_FALSE(link->IsConnected());
}

TEST_F(LinkStateTest, IdleLimitZeroNeverHangsUp) {
    auto link = Make();
    link->Configure(Entry("me"), 3, 0, true);
    ASSERT_TRUE(Connect(*link));
    // Ten hours without use. With a limit of zero no span is long enough, so zero must be taken as
    // "no limit" and not as "at once".
    m_clock->Advance(10 * 3600 * 1000);
    link->Dialer()->SetIdleLimit(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(m_backEnd->GetCounts().hangUps, 0);
}

TEST_F(LinkStateTest, ALinkFoundUpIsNeverIdleHungUp) {
    m_backEnd->SetUp(true);  // dialled elsewhere
    auto link = Make();
    link->Configure(Entry("me"), 3, 300, true);
    // The request finds the link up and takes it without a dial. From then on the link does not
    // count as the engine's own, and neither the idle limit nor a plain HangUp() may touch it.
    EXPECT_TRUE(Connect(*link));
    EXPECT_EQ(m_backEnd->GetCounts().dials, 0);
    m_clock->Advance(3600 * 1000);
    link->Dialer()->SetIdleLimit(300);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    link->HangUp();  // the last client went: still not ours
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(m_backEnd->GetCounts().hangUps, 0);
    link->HangUp(true);  // the maintenance action takes down whatever is up
    EXPECT_TRUE(WaitFor([&] { return m_backEnd->GetCounts().hangUps == 1; }));
}

TEST_F(LinkStateTest, StopKillsThePendingDialAndRefusesItsAskers) {
    auto link = Make();
    link->Configure(Entry("me"), 3, 300, true);
    m_backEnd->Hold();
    std::future<bool> asker = std::async(std::launch::async, [&] { return Connect(*link); });
    m_backEnd->WaitDialing();
    EXPECT_TRUE(link->RefusesShutDown());
    // The back end is still held, so the destructor has to end the dial itself. If it waited for
    // the dial to finish, or left the asker unanswered, this test would hang here or at get().
    link.reset();
    EXPECT_FALSE(asker.get());
    EXPECT_EQ(m_backEnd->GetCounts().dials, 1);  // abandoned, not retried
}

// Three answers that must not be mixed up: whether a connection may go ahead, whether the link is
// online, and whether a stop is refused. State 1 refuses a stop without being online, and state 0
// lets a connection through while offline.
TEST_F(LinkStateTest, SatelliteRules) {
    struct Case {
        const char* what;
        uint32_t check;
        int16_t state;
        bool up;
        bool online;
        bool refusesStop;
    } cases[] = {
        {"usable, idle", 0, 0, true, false, false},
        {"unusable", 5, 0, false, false, false},
        {"connected", 0, 3, true, true, true},
        {"busy", 0, 1, true, false, true},
    };
    for (const Case& c : cases) {
        auto control = std::make_unique<FakeSatelliteControl>();
        // Ownership moves into the link two steps on. This pointer stays good because the link
        // lives to the end of the pass.
        FakeSatelliteControl* satellite = control.get();
        satellite->checkAnswer = c.check;
        satellite->state = c.state;
        auto link = Make(std::move(control));
        link->Configure(Entry("me"), 3, 300, true);
        EXPECT_EQ(Connect(*link), c.up) << c.what;
        EXPECT_EQ(m_backEnd->GetCounts().dials, 0) << c.what << ": the dialer is not used";
        EXPECT_EQ(link->IsConnected(), c.online) << c.what;
        EXPECT_EQ(link->RefusesShutDown(), c.refusesStop) << c.what;
        link->HangUp();
        // The hang-up reaches the satellite control whatever its state: even the unusable row
        // counts one disconnect.
        EXPECT_EQ(satellite->disconnects.load(), 1) << c.what;
    }
    // Without the control nothing refuses a stop on its account.
    EXPECT_FALSE(Make()->RefusesShutDown());
}

}  // namespace
