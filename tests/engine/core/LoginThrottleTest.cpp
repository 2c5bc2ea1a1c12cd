// Password guessing slowed per address and per user at an address, on a clock of the test's own:
// who is refused unchecked, for how long, what a right password takes back, and the memory bound.
#include "engine/core/LoginThrottle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = CLoginThrottle::Clock;
using std::chrono::seconds;

class LoginThrottleTest : public ::testing::Test {
  protected:
    // A try with the password right or wrong; `checked` tells whether the check ran.
    CLoginThrottle::Outcome Try(const std::string& address, const std::string& user, bool right) {
        // Cleared on each try, so the flag never tells of an earlier one.
        checked = false;
        return throttle.Try(
            address, user,
            [&] {
                checked = true;
                return right;
            },
            now);
    }
    // Wrong tries at one moment of the test's clock: no time passes between them, so no wait can
    // run out halfway.
    void Fail(const std::string& address, const std::string& user, int times) {
        for (int i = 0; i < times; ++i)
            Try(address, user, false);
    }

    CLoginThrottle throttle;
    Clock::time_point now = Clock::now();
    bool checked = false;
};

TEST_F(LoginThrottleTest, RefusesOnlyTheGuessingAddress) {
    // Uses up the free tries exactly. The next one is refused even though its password is right.
    Fail("10.0.0.2", "alice", CLoginThrottle::kFreeUserTries);
    CLoginThrottle::Outcome outcome = Try("10.0.0.2", "alice", true);
    EXPECT_FALSE(outcome.passed);
    EXPECT_GT(outcome.waitSeconds, 0);
    EXPECT_FALSE(checked) << "a refused try must not look at the password";

    struct Case {
        const char* address;
        const char* user;
        bool passes;
    } cases[] = {
        {"10.0.0.3", "alice", true},  // the same user at another computer
        {"10.0.0.2", "bob", true},    // another user at the same computer
        {"10.0.0.2", "alice", false},
    };
    // All rows bring the right password, so passing and being checked go together. The last row
    // comes after alice got in from the other computer, which must not free her name at the
    // guessing address.
    for (const Case& c : cases) {
        EXPECT_EQ(Try(c.address, c.user, true).passed, c.passes) << c.address << " " << c.user;
        EXPECT_EQ(checked, c.passes) << c.address << " " << c.user;
    }
}

TEST_F(LoginThrottleTest, ManyNamesFromOneAddressAreRefusedToo) {
    // Every name fails just once, so it can only be the address's own count that refuses the next
    // try.
    for (int i = 0; i < CLoginThrottle::kFreeAddressTries; ++i)
        Try("10.0.0.2", "user" + std::to_string(i), false);
    EXPECT_FALSE(Try("10.0.0.2", "someone", true).passed);
    EXPECT_FALSE(checked);
    EXPECT_TRUE(Try("10.0.0.3", "someone", true).passed);
}

TEST_F(LoginThrottleTest, WaitDoublesUpToTheMostAndEnds) {
    Fail("10.0.0.2", "alice", CLoginThrottle::kFreeUserTries);
    int last = 0;
    // These tries are refused without a check and still lengthen the wait. Twenty are enough to
    // reach the most, and from there the wait must stay level instead of growing or overflowing.
    for (int i = 0; i < 20; ++i) {
        int wait = Try("10.0.0.2", "alice", false).waitSeconds;
        EXPECT_GE(wait, last);
        EXPECT_LE(wait, CLoginThrottle::kMaxWait.count());
        last = wait;
    }
    EXPECT_EQ(last, CLoginThrottle::kMaxWait.count());
    // One second before the end the try is refused, and it starts the longest wait over again.
    // That is why the clock then has to move by a full kMaxWait and a second more before the right
    // password gets through.
    now += CLoginThrottle::kMaxWait - seconds(1);
    EXPECT_FALSE(Try("10.0.0.2", "alice", true).passed) << "a try while refused lengthens the wait";
    now += CLoginThrottle::kMaxWait + seconds(1);
    EXPECT_TRUE(Try("10.0.0.2", "alice", true).passed);
    EXPECT_TRUE(checked);
}

TEST_F(LoginThrottleTest, RightPasswordTakesItsCountBack) {
    for (int round = 0; round < 3; ++round) {
        // One short of the limit in each round. If the success did not take the failures back,
        // those of the second round would come on top of the first and alice would be refused.
        Fail("10.0.0.2", "alice", CLoginThrottle::kFreeUserTries - 1);
        EXPECT_TRUE(Try("10.0.0.2", "alice", true).passed) << "round " << round;
    }
}

TEST_F(LoginThrottleTest, QuietCountsAreForgotten) {
    Fail("10.0.0.2", "alice", CLoginThrottle::kFreeUserTries - 1);
    // Just past the time after which a quiet count is dropped. Were the first batch still counted,
    // the second would go over the limit.
    now += CLoginThrottle::kForget + seconds(1);
    Fail("10.0.0.2", "alice", CLoginThrottle::kFreeUserTries - 1);
    EXPECT_TRUE(Try("10.0.0.2", "alice", true).passed);
}

TEST_F(LoginThrottleTest, StartOfRefusalsIsToldOncePerAddress) {
    int told = 0;
    for (int i = 0; i < 40; ++i) {
        // The tries go on past the start of the refusals, yet only the one that began them may
        // report it; otherwise a log fed from this flag would fill with repeats.
        now += seconds(1);
        if (Try("10.0.0.2", "alice", false).startedRefusing) ++told;
    }
    EXPECT_EQ(told, 1);
    // Another name at an address already reported tells nothing new, while the next address below
    // gets a report of its own.
    EXPECT_EQ(Try("10.0.0.2", "bob", false).startedRefusing, 0);
    int toldOther = 0;
    for (int i = 0; i < 10; ++i)
        if (Try("10.0.0.3", "bob", false).startedRefusing) ++toldOther;
    EXPECT_EQ(toldOther, 1);
}

// Tries running at the same time (the check of one still running) cannot all slip past the count.
TEST_F(LoginThrottleTest, TriesUnderWayCountBeforeTheirCheck) {
    int checks = 0;
    // The check starts another try before it returns, so all the outer tries are still open when
    // the inner one is judged. They must have been counted on entry: the try after the last free
    // one is refused, its check never runs, and the nesting ends there.
    std::function<bool()> nested = [&] {
        ++checks;
        // Ends the recursion at 100 if the throttle should fail to, so the test fails on its count
        // and not by running out of stack.
        if (checks < 100) throttle.Try("10.0.0.2", "alice", nested, now);
        return false;
    };
    throttle.Try("10.0.0.2", "alice", nested, now);
    EXPECT_EQ(checks, CLoginThrottle::kFreeUserTries);
}

// Worker threads guessing at once: no more passwords are checked than one guesser would get.
TEST_F(LoginThrottleTest, ParallelGuessersShareOneCount) {
    // Eight threads make 1600 tries. All of them only read the same fixed time, so no wait can end
    // in between and the number of checks is exact.
    std::atomic<int> checks{0};
    std::vector<std::thread> guessers;
    for (int t = 0; t < 8; ++t)
        guessers.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                throttle.Try(
                    "10.0.0.2", "alice",
                    [&] {
                        ++checks;
                        return false;
                    },
                    now);
        });
    for (std::thread& guesser : guessers)
        guesser.join();
    EXPECT_EQ(checks.load(), CLoginThrottle::kFreeUserTries);
}

TEST_F(LoginThrottleTest, FloodOfAddressesAndNamesStaysBounded) {
    // Goes well past the limit first, so that the guesser is under a longer wait when the flood
    // begins.
    Fail("10.0.0.2", "alice", CLoginThrottle::kFreeUserTries + 8);
    for (int i = 0; i < 20 * static_cast<int>(CLoginThrottle::kMaxEntries); ++i) {
        now += std::chrono::milliseconds(1);
        // A new address and a new name each time: 501 gives 10.1.2.1. Every try asks for fresh
        // entries, twenty times as many as the table may hold.
        Try("10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250),
            std::string(1000, 'x') + "-" + std::to_string(i), false);
        // The guesser comes back every 256 tries, which is 256 ms of the test's clock. Its entry
        // stays among those lately used and must not be the one given up to make room.
        if (i % 256 == 0) Try("10.0.0.2", "alice", false);
        // Checked at every step, so a table that grows over its bound and is trimmed later fails
        // too.
        ASSERT_LE(throttle.Entries(), CLoginThrottle::kMaxEntries);
    }
    EXPECT_FALSE(Try("10.0.0.2", "alice", true).passed) << "the guessing address kept trying: still refused";
}

}  // namespace
