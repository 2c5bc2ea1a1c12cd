#include "shared/socketcore/SocketHostNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "platform/Sync.h"

namespace {

TEST(SocketHostNamesTest, NamesAreResolvedAheadOnAnotherThreadThenFoundAtOnce) {
    struct Case {
        const char* host;
        bool waits;           // ResolveAhead has something to wait for
        const char* address;  // what Recent then gives
    };
    for (const Case& c : {Case{"localhost", true, "127.0.0.1"}, Case{"no-such-host.invalid", true, ""},
                          Case{"10.2.3.4", false, nullptr}, Case{"", false, nullptr}}) {
        CSocketHostNames::Clear();
        CEvent done(FALSE, TRUE);
        bool waits = CSocketHostNames::ResolveAhead(c.host, [&done] { done.SetEvent(); });
        ASSERT_EQ(waits, c.waits) << c.host;
        if (!waits) {
            EXPECT_FALSE(CSocketHostNames::Recent(c.host)) << c.host;
            continue;
        }
        ASSERT_TRUE(done.Lock(10000)) << c.host;
        std::optional<std::string> kept = CSocketHostNames::Recent(c.host);
        ASSERT_TRUE(kept) << c.host;
        EXPECT_EQ(*kept, c.address) << c.host;
        // Kept: nothing more to wait for, and the blocking lookup gives the same.
        EXPECT_FALSE(CSocketHostNames::ResolveAhead(c.host, [] {})) << c.host;
        EXPECT_EQ(CSocketHostNames::Resolve(c.host), c.address) << c.host;
    }
}

TEST(SocketHostNamesTest, EveryCallerWaitingForOneNameIsCalledOnce) {
    CSocketHostNames::Clear();
    constexpr int kCallers = 20;
    std::atomic<int> calls{0};
    int waiting = 0;
    for (int i = 0; i < kCallers; ++i)
        if (CSocketHostNames::ResolveAhead("localhost", [&calls] { ++calls; })) ++waiting;
    // The name may come in while the callers still ask; those after it have nothing to wait for.
    ASSERT_GT(waiting, 0);
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (calls.load() < waiting && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a second call would come now
    EXPECT_EQ(calls.load(), waiting);
}

// Names of one owner that never answer hold only that owner's share of the resolvers: another
// owner's name is resolved meanwhile, and every stuck name is looked up once when they answer.
TEST(SocketHostNamesTest, OneOwnersStuckNamesDoNotHoldAnothers) {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    int stuckNow = 0, stuckMost = 0;
    std::multiset<std::string> asked;
    CSocketHostNames::Clear();
    CSocketHostNames::SetLookup([&](const std::string& host) {
        std::unique_lock held(lock);
        asked.insert(host);
        if (host.rfind("stuck", 0) != 0) return std::string("10.0.0.1");
        stuckMost = std::max(stuckMost, ++stuckNow);
        changed.notify_all();
        changed.wait(held, [&] { return open; });
        --stuckNow;
        return std::string();
    });
    constexpr int kStuck = 12;
    std::atomic<int> stuckDone{0};
    for (int i = 0; i < kStuck; ++i)
        ASSERT_TRUE(CSocketHostNames::ResolveAhead(
            "stuck" + std::to_string(i) + ".test", [&stuckDone] { ++stuckDone; }, "192.0.2.2"));
    {
        // The stuck names hold the resolvers they were given before the other owner asks.
        std::unique_lock held(lock);
        ASSERT_TRUE(changed.wait_for(held, std::chrono::seconds(10), [&] { return stuckNow > 0; }));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    CEvent otherDone(FALSE, TRUE);
    ASSERT_TRUE(CSocketHostNames::ResolveAhead(
        "other.test", [&otherDone] { otherDone.SetEvent(); }, "192.0.2.6"));
    EXPECT_TRUE(otherDone.Lock(10000));
    EXPECT_EQ(CSocketHostNames::Recent("other.test").value_or("none"), "10.0.0.1");
    {
        std::lock_guard held(lock);
        EXPECT_GT(stuckMost, 0);
        EXPECT_LT(stuckMost, kStuck);
        open = true;
    }
    changed.notify_all();
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (stuckDone.load() < kStuck && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(stuckDone.load(), kStuck);
    {
        std::lock_guard held(lock);
        for (int i = 0; i < kStuck; ++i)
            EXPECT_EQ(asked.count("stuck" + std::to_string(i) + ".test"), 1u) << i;
    }
    CSocketHostNames::SetLookup(nullptr);
    CSocketHostNames::Clear();
}

// A bounded wait gives up on a look-up that does not answer, and the answer is kept when it comes.
TEST(SocketHostNamesTest, ABoundedWaitGivesUpAndTheLateAnswerIsKept) {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    CSocketHostNames::Clear();
    CSocketHostNames::SetLookup([&](const std::string& host) {
        std::unique_lock held(lock);
        changed.wait(held, [&] { return open; });
        return std::string("10.0.0.2");
    });
    EXPECT_EQ(CSocketHostNames::ResolveWithin("late.test", 50), "");
    {
        std::lock_guard held(lock);
        open = true;
    }
    changed.notify_all();
    EXPECT_EQ(CSocketHostNames::ResolveWithin("late.test", 10000), "10.0.0.2");
    EXPECT_EQ(CSocketHostNames::Recent("late.test").value_or("none"), "10.0.0.2");
    CSocketHostNames::SetLookup(nullptr);
    CSocketHostNames::Clear();
}

}  // namespace
