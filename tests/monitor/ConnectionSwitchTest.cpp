// When the connection-switch questions are asked, and what each answer leaves behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/core/ConnectionSwitch.h"

namespace {

using Prompt = CConnectionSwitch::Prompt;

constexpr const char* kOther = "198.51.100.7";

// Times are plain milliseconds handed in by the test, so ten seconds pass without any waiting. The
// address goes in as a callable, because Tick() decides for itself whether to read it.
Prompt TickAt(CConnectionSwitch& flow, int32_t state, int64_t now, const std::string& address = kOther) {
    return flow.Tick(state, now, [address] { return address; });
}

}  // namespace

TEST(ConnectionSwitch, WhenTheFirstQuestionComes) {
    struct Case {
        const char* what;
        bool enabled;
        int32_t lastServerState;
        const char* address;
        bool stateReceived;
        int64_t now;  // since start-up
        int32_t state;
        Prompt expected;
    };
    // State 4 is the engine out of reach. Whether it raises a question depends on the last state
    // kept: 0 then 4 asks about the shut-down, 4 then 2 asks about the return, 4 then 4 is silent.
    // State 17 is 16 + 1, so a state with a further bit set still counts as back.
    const Case cases[] = {
        {"engine gone", true, 0, kOther, true, 100, 4, Prompt::kServerShutDown},
        {"switch off", false, 0, kOther, true, 100, 4, Prompt::kNone},
        {"engine here", true, 0, "127.0.0.1", true, 100, 4, Prompt::kNone},
        {"engine here by name", true, 0, "localhost", true, 100, 4, Prompt::kNone},
        {"names compare exactly", true, 0, "LocalHost", true, 100, 4, Prompt::kServerShutDown},
        {"no state yet, 10 s not over", true, 0, kOther, false, 10000, 4, Prompt::kNone},
        {"no state yet, 10 s over", true, 0, kOther, false, 10001, 4, Prompt::kServerShutDown},
        {"still reachable", true, 0, kOther, true, 100, 2, Prompt::kNone},
        {"connected", true, 0, kOther, true, 100, 1, Prompt::kNone},
        {"back", true, 4, kOther, true, 100, 2, Prompt::kServerOnline},
        {"back and connected", true, 4, kOther, true, 100, 17, Prompt::kServerOnline},
        {"still gone", true, 4, kOther, true, 100, 4, Prompt::kNone},
        {"back to an engine here", true, 4, "127.0.0.1", true, 100, 2, Prompt::kNone},
    };
    for (const Case& c : cases) {
        // A new flow for each row, since a question left open by one row would silence the next.
        // It starts at time 0, so without a state the limit lies between 10000, still silent, and
        // 10001.
        CConnectionSwitch flow(c.enabled, c.lastServerState, 0);
        if (c.stateReceived) flow.StateReceived();
        EXPECT_EQ(TickAt(flow, c.state, c.now, c.address), c.expected) << c.what;
    }
}

TEST(ConnectionSwitch, TheAddressIsReadOnlyWhenTheStateAsks) {
    CConnectionSwitch flow(true, 0, 0);
    flow.StateReceived();
    int reads = 0;
    auto address = [&reads] {
        ++reads;
        return std::string("127.0.0.1");
    };
    flow.Tick(2, 100, address);
    EXPECT_EQ(reads, 0);
    flow.Tick(4, 200, address);
    EXPECT_EQ(reads, 1);
}

TEST(ConnectionSwitch, RetryAsksAgainAfterTenSeconds) {
    CConnectionSwitch flow(true, 0, 0);
    flow.StateReceived();
    ASSERT_EQ(TickAt(flow, 4, 1000), Prompt::kServerShutDown);
    // Open: the ticks go on without a second question.
    EXPECT_EQ(TickAt(flow, 4, 30000), Prompt::kNone);
    EXPECT_TRUE(flow.Asking());
    // The wait runs from the time given with the answer: 40000 + 10000 is still silent, 50001
    // asks. The second pass may therefore answer at 40000 again, and the question it leaves open
    // is the one answered at 60000.
    for (int32_t answer : {CConnectionSwitch::kRetry, CConnectionSwitch::kClosed}) {
        EXPECT_FALSE(flow.ShutDownAnswered(answer, 40000)) << answer;
        EXPECT_EQ(flow.LastServerState(), 0);
        EXPECT_EQ(TickAt(flow, 4, 50000), Prompt::kNone);
        ASSERT_EQ(TickAt(flow, 4, 50001), Prompt::kServerShutDown);
    }
    // A state from the engine within the wait asks at once.
    flow.ShutDownAnswered(CConnectionSwitch::kRetry, 60000);
    flow.StateReceived();
    // Only 100 ms after the answer; by the wait alone the question would come at 70001.
    EXPECT_EQ(TickAt(flow, 4, 60100), Prompt::kServerShutDown);
}

TEST(ConnectionSwitch, CancelThenTheEngineBack) {
    struct Case {
        int32_t answer;
        // What OnlineAnswered() returns; offered is what OfferSharedConnection() says afterwards.
        // Taking the shared connection at once leaves nothing to offer.
        bool takeShared;
        bool offered;
    };
    const Case cases[] = {
        {CConnectionSwitch::kYes, true, false},
        {CConnectionSwitch::kNo, false, true},
        {CConnectionSwitch::kOnlineClosed, false, true},
    };
    for (const Case& c : cases) {
        CConnectionSwitch flow(true, 0, 0);
        flow.StateReceived();
        ASSERT_EQ(TickAt(flow, 4, 100), Prompt::kServerShutDown);
        EXPECT_FALSE(flow.ShutDownAnswered(CConnectionSwitch::kCancel, 200));
        // Cancel keeps 4 as the last state, which silences further ticks with 4 and lets a later 2
        // count as the engine's return.
        EXPECT_EQ(flow.LastServerState(), 4);
        // Not asked again while the engine stays away, however long.
        EXPECT_EQ(TickAt(flow, 4, 100000), Prompt::kNone);
        flow.StateReceived();
        ASSERT_EQ(TickAt(flow, 2, 100100), Prompt::kServerOnline) << c.answer;
        EXPECT_EQ(flow.OnlineAnswered(c.answer), c.takeShared) << c.answer;
        EXPECT_EQ(flow.OfferSharedConnection(), c.offered) << c.answer;
        // Whatever the answer, the last state goes back to 0. The next tick with 2 is then silent,
        // and a tick with 4 can ask anew.
        EXPECT_EQ(flow.LastServerState(), 0);
        EXPECT_EQ(TickAt(flow, 2, 100200), Prompt::kNone);
        // The engine gone again takes the offer back.
        ASSERT_EQ(TickAt(flow, 4, 100300), Prompt::kServerShutDown);
        EXPECT_FALSE(flow.OfferSharedConnection());
    }
}

TEST(ConnectionSwitch, DialHoldsTheQuestionsUntilSelectDialUpCloses) {
    CConnectionSwitch flow(true, 0, 0);
    flow.StateReceived();
    ASSERT_EQ(TickAt(flow, 4, 100), Prompt::kServerShutDown);
    EXPECT_TRUE(flow.ShutDownAnswered(CConnectionSwitch::kDial, 200));
    EXPECT_TRUE(flow.Asking());
    // The 4 is not kept until DialEnded(). From then on a state of 2 is a return and raises the
    // online question.
    EXPECT_EQ(flow.LastServerState(), 0);
    // The engine back while "Select Dial-Up" is open: asked once it closes.
    flow.StateReceived();
    EXPECT_EQ(TickAt(flow, 2, 50000), Prompt::kNone);
    flow.DialEnded();
    EXPECT_EQ(flow.LastServerState(), 4);
    EXPECT_EQ(TickAt(flow, 2, 50100), Prompt::kServerOnline);
}

TEST(ConnectionSwitch, AnswersWithoutAQuestionChangeNothing) {
    CConnectionSwitch flow(true, 0, 0);
    EXPECT_FALSE(flow.ShutDownAnswered(CConnectionSwitch::kDial, 100));
    EXPECT_FALSE(flow.OnlineAnswered(CConnectionSwitch::kYes));
    // With no dial under way this must not keep a 4, or the next reachable state would be taken
    // for a return.
    flow.DialEnded();
    EXPECT_EQ(flow.LastServerState(), 0);
    EXPECT_FALSE(flow.OfferSharedConnection());
    EXPECT_FALSE(flow.Asking());
    flow.StateReceived();
    ASSERT_EQ(TickAt(flow, 4, 100), Prompt::kServerShutDown);
    // The other question's answer does not end this one.
    EXPECT_FALSE(flow.OnlineAnswered(CConnectionSwitch::kNo));
    EXPECT_TRUE(flow.Asking());
    EXPECT_FALSE(flow.OfferSharedConnection());
}
