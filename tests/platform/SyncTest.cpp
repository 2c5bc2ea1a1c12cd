/*
 * Exercises locks and events with real threads, since what matters is what a second thread can
 * get. A timeout of 0 turns Lock into a probe that reports the state without blocking. The event
 * cases run from a table: waiters start first, sets follow one at a time, and the number released
 * is compared after all threads are joined.
 */
#include "platform/Sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

TEST(Sync, CriticalSectionIsReentrantAndExcludesOtherThreads) {
    CCriticalSection section;
    ASSERT_TRUE(section.Lock());
    ASSERT_TRUE(section.Lock());
    // The probe needs its own thread, because the owner would simply enter again. It unlocks
    // whatever it gets, leaving the section as it was.
    auto tryFromOtherThread = [&] {
        BOOL got = FALSE;
        std::thread([&] {
            got = section.Lock(0);
            if (got) section.Unlock();
        }).join();
        return got;
    };
    section.Unlock();
    EXPECT_FALSE(tryFromOtherThread());  // still held once
    section.Unlock();
    EXPECT_TRUE(tryFromOtherThread());
}

TEST(Sync, SingleLockReleasesOnDestruction) {
    CCriticalSection section;
    {
        CSingleLock lock(&section, TRUE);
        EXPECT_TRUE(lock.IsLocked());
        EXPECT_TRUE(lock.Unlock());
        EXPECT_FALSE(lock.IsLocked());
        // Taken again so that the scope ends with the lock held and the destructor has something
        // to release.
        EXPECT_TRUE(lock.Lock());
    }
    BOOL got = FALSE;
    std::thread([&] {
        got = section.Lock(0);
        if (got) section.Unlock();
    }).join();
    EXPECT_TRUE(got);
}

struct EventCase {
    const char* name;
    BOOL manualReset;
    int waiters;
    int sets;
    int expectedReleased;
};

class Events : public testing::TestWithParam<EventCase> {};

// Each SetEvent waits until the waiters it releases are through, so that no set lands on an event
// still set from the one before, however slowly the machine schedules the waiters.
TEST_P(Events, SetEventReleasesWaiters) {
    const EventCase& c = GetParam();
    CEvent event(FALSE, c.manualReset);
    std::atomic<int> released{0}, waiting{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < c.waiters; ++i)
        threads.emplace_back([&] {
            ++waiting;
            if (event.Lock(2000)) ++released;
        });
    // A waiter counts itself just before it calls Lock, so it may not be blocked yet. A set made
    // that early is not lost, as the event stays set until a wait takes it.
    while (waiting < c.waiters)
        std::this_thread::yield();
    for (int i = 0; i < c.sets; ++i) {
        event.SetEvent();
        // With auto reset, 4 waiters and 3 sets, this waits for 1, 2, then 3 released; the fourth
        // waiter times out after 2000 ms. The deadline turns a lost wakeup into a wrong count
        // instead of a hang.
        int through = c.manualReset ? c.waiters : i + 1;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (released < through && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(released, c.expectedReleased);
}

const EventCase kEvents[] = {
    {"AutoResetLetsOneThrough", FALSE, 4, 1, 1},
    {"AutoResetOnePerSet", FALSE, 4, 3, 3},
    {"ManualResetLetsAllThrough", TRUE, 4, 1, 4},
    {"NoSetTimesOut", FALSE, 2, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Sync, Events, testing::ValuesIn(kEvents),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Sync, EventStates) {
    CEvent autoReset(TRUE, FALSE);
    EXPECT_TRUE(autoReset.Lock(0));   // initially set
    EXPECT_FALSE(autoReset.Lock(0));  // and reset by that wait
    CEvent manual(FALSE, TRUE);
    EXPECT_FALSE(manual.Lock(0));
    manual.SetEvent();
    EXPECT_TRUE(manual.Lock(0));
    EXPECT_TRUE(manual.Lock(0));
    manual.ResetEvent();
    EXPECT_FALSE(manual.Lock(10));
}

}  // namespace
