/*
 * Runs CDnsCache with its worker thread and checks that the worker does the periodic jobs, removes
 * expired entries and ends quickly. Entry ages follow a fake clock that the tests push forward,
 * while the worker's waits take real time, so results are polled for up to a limit.
 */
#include "engine/rules/DnsCacheWorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/rules/DnsCache.h"

namespace {

using namespace std::chrono_literals;

// Atomic because the worker reads it while a test moves it.
struct Clock {
    std::atomic<int64_t> now{1'000'000'000};
};

// The cache keeps references to the clock and to whatever jobs captures, so callers declare those
// before the cache and they outlive the worker.
std::unique_ptr<CDnsCache> Make(Clock& clock, std::function<void()> jobs, DWORD period) {
    CDnsCache::Options options;
    options.clock = [&clock] { return CTime(clock.now.load()); };
    options.resolve = [](const std::string&) { return std::string(); };
    options.periodicJobs = std::move(jobs);
    options.jobPeriod = period;
    return std::make_unique<CDnsCache>(std::move(options));
}

template <class Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit = 5s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(DnsCacheWorkerThread, RunsThePeriodicJobsAndExpiresEntries) {
    Clock clock;
    std::atomic<int> runs{0};
    auto cache = Make(
        clock, [&] { ++runs; }, 150);
    for (int i = 0; i < 5; ++i)
        cache->AddHost("host" + std::to_string(i) + ".test", "10.5.0." + std::to_string(i));
    cache->AddHost("kept.test", "10.5.0.9");
    cache->SetHostFlag("kept.test", "", true);

    // Two runs show that the job repeats; the count after them shows that nothing expired while
    // the clock stood still.
    EXPECT_TRUE(WaitFor([&] { return runs >= 2; }));
    EXPECT_EQ(cache->GetCount(), 6u);
    clock.now += 241 * 60;
    // One entry per step, a step every 100 ms at most once the worker has woken for its jobs.
    EXPECT_TRUE(WaitFor([&] { return cache->GetCount() == 1; }));
    EXPECT_TRUE(cache->GetEntry("kept.test", nullptr, nullptr, nullptr, nullptr));
}

TEST(DnsCacheWorkerThread, StopsPromptlyWhileSleeping) {
    Clock clock;
    std::atomic<int> runs{0};
    auto cache = Make(
        clock, [&] { ++runs; }, 300000);
    cache->AddHost("a.test", "10.6.0.1");
    std::this_thread::sleep_for(300ms);  // a whole pass found nothing: the worker sleeps long
    auto start = std::chrono::steady_clock::now();
    cache.reset();
    // The job period is 300,000 ms, five minutes, so ending within a second means the stop
    // interrupts the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(runs, 0);
}

TEST(DnsCacheWorkerThread, StopsWhileTheCacheIsBusy) {
    Clock clock;
    auto cache = Make(clock, {}, 300000);
    std::atomic<bool> done{false};
    std::thread user([&] {
        for (int i = 0; !done; ++i) {
            std::string host = "busy" + std::to_string(i % 50) + ".test";
            cache->AddHost(host, "10.7.0." + std::to_string(i % 50));
            cache->IsHostFlagged(host);
            clock.now += 60;
        }
    });
    std::this_thread::sleep_for(300ms);
    done = true;
    // The user thread must end before the cache it calls is destroyed.
    user.join();
    cache.reset();
}

}  // namespace
