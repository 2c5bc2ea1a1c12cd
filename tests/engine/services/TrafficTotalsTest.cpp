/*
 * Checks how byte counts are sorted into separate totals, how a total behaves at the signed 32-bit
 * limit, and which totals make traffic count as recent. Each test makes its own CTrafficTotals,
 * feeds it through the Count calls and reads it back through Get, Fill or the HadRecent queries.
 * The order of calls matters in the last two tests, since every check there depends on what was
 * counted before it.
 */
#include "engine/services/TrafficTotals.h"

#include <gtest/gtest.h>

#include <thread>

#include "shared/records/Performance.h"

namespace {

TEST(TrafficTotalsTest, EachKindOfCountGoesToItsOwnTotal) {
    CTrafficTotals totals;
    totals.CountBytesIn(100, false, false, false);
    totals.CountBytesIn(7, true, false, false);
    totals.CountBytesIn(5, false, false, true);
    totals.CountBytesOut(200, false, false, false);
    totals.CountBytesOut(9, true, false, false);
    totals.AddCacheBytesRead(30);
    totals.CountCacheBytesSent(40, false);
    totals.CountCacheBytesSent(50, true);
    CPerformance performance;
    totals.Fill(performance);
    const auto& v = performance.m_values;
    EXPECT_EQ(v[CPerformance::kBytesIn], 100u);
    EXPECT_EQ(v[CPerformance::kBytesInFlagged], 7u);
    EXPECT_EQ(v[CPerformance::kBytesOut], 200u);
    EXPECT_EQ(v[CPerformance::kBytesOutFlagged], 9u);
    EXPECT_EQ(v[CPerformance::kCacheBytesRead], 30u);
    EXPECT_EQ(v[CPerformance::kCacheBytesSent], 40u);
    EXPECT_EQ(v[CPerformance::kOwnBytesSent], 50u);
    EXPECT_EQ(totals.Get(CTrafficTotals::kInFurther2), 5);
}

TEST(TrafficTotalsTest, ATotalThatWouldTurnNegativeRestartsWithItsSiblings) {
    CTrafficTotals totals;
    totals.CountBytesIn(0x7FFFFFF0, false, false, false);
    totals.CountBytesIn(3, true, false, false);
    totals.CountBytesOut(4, false, false, false);
    // 0x7FFFFFF0 is 15 below the largest signed 32-bit value, so adding 0x20 (32) would pass it.
    // The total restarts from the new count alone, and the flagged one falls from 3 to 0.
    totals.CountBytesIn(0x20, false, false, false);
    EXPECT_EQ(totals.Get(CTrafficTotals::kIn), 0x20);
    EXPECT_EQ(totals.Get(CTrafficTotals::kInFlagged), 0);
    EXPECT_EQ(totals.Get(CTrafficTotals::kOut), 4);  // the other direction is left alone
}

TEST(TrafficTotalsTest, RecentTrafficLooksAtEveryTotalButCacheAnswersAndPrefetches) {
    CTrafficTotals totals;
    EXPECT_FALSE(totals.HadRecentTraffic(60000));
    totals.CountCacheBytesSent(1, false);
    EXPECT_FALSE(totals.HadRecentTraffic(60000));
    EXPECT_TRUE(totals.HadRecentCacheTraffic(60000));
    totals.CountBytesIn(1, true, false, false);
    totals.CountBytesOut(1, true, false, false);
    EXPECT_FALSE(totals.HadRecentTraffic(60000)) << "the prefetcher's own bytes";
    totals.CountBytesOut(1, false, true, false);
    EXPECT_TRUE(totals.HadRecentTraffic(60000));
    // Waits longer than the 10 ms window asked for next, so the last count has become too old.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(totals.HadRecentTraffic(10));
}

}  // namespace
