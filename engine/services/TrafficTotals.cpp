/*
 * Counts bytes in atomic 32-bit totals. The Count methods pick one total of a group through
 * Choose; Add raises it, handles the step past 2147483647 and notes the tick of the change. The
 * questions about recent traffic read those ticks, Fill copies the counts out, and Reset zeroes
 * the counts but leaves the ticks. Accesses are relaxed, so a reader may see totals of slightly
 * different moments.
 */
#include "engine/services/TrafficTotals.h"

#include "platform/Time.h"
#include "shared/records/Performance.h"

namespace {

// Relies on the order of the enum, where the main total is followed by its flagged and two further
// ones: kOut (4) with only further1 set gives 6, kOutFurther1. With several flags set the first
// one wins.
CTrafficTotals::Total Choose(CTrafficTotals::Total main, bool flagged, bool further1, bool further2) {
    if (flagged) return static_cast<CTrafficTotals::Total>(main + 1);
    if (further1) return static_cast<CTrafficTotals::Total>(main + 2);
    if (further2) return static_cast<CTrafficTotals::Total>(main + 3);
    return main;
}

}  // namespace

void CTrafficTotals::Add(Total total, Total firstSibling, Total lastSibling, uint32_t count) {
    std::atomic<int32_t>& value = m_totals[total];
    int32_t before = value.load(std::memory_order_relaxed);
    int32_t after;
    do {
        // Added as unsigned because signed overflow is undefined. 2147483000 plus 1000 turns
        // negative here, which leaves the loop with nothing stored.
        after = static_cast<int32_t>(static_cast<uint32_t>(before) + count);
        if (after < 0) break;
    } while (!value.compare_exchange_weak(before, after, std::memory_order_relaxed));
    if (after < 0) {
        std::lock_guard lock(m_wrapLock);
        for (size_t t = firstSibling; t <= lastSibling; ++t)
            m_totals[t].store(0, std::memory_order_relaxed);
        // The mask keeps the restart value from being negative even for a count of 2^31 or more.
        value.store(static_cast<int32_t>(count & 0x7FFFFFFF), std::memory_order_relaxed);
    }
    m_changed[total].store(GetTickCount(), std::memory_order_relaxed);
    m_everChanged[total].store(true, std::memory_order_relaxed);
}

void CTrafficTotals::CountBytesIn(uint32_t count, bool flagged, bool further1, bool further2) {
    Add(Choose(kIn, flagged, further1, further2), kIn, kInFurther2, count);
}

void CTrafficTotals::CountBytesOut(uint32_t count, bool flagged, bool further1, bool further2) {
    Add(Choose(kOut, flagged, further1, further2), kOut, kOutFurther2, count);
}

void CTrafficTotals::AddCacheBytesRead(uint32_t count) {
    Add(kCacheRead, kCacheRead, kCacheRead, count);
}

void CTrafficTotals::CountCacheBytesSent(uint32_t count, bool own) {
    Add(own ? kOwnSent : kCacheSent, kCacheSent, kOwnSent, count);
}

bool CTrafficTotals::ChangedWithin(Total total, DWORD ms) const {
    // A total that never changed has tick 0, which would pass for recent while the tick counter is
    // still low; the flag rules that out.
    return m_everChanged[total].load(std::memory_order_relaxed) &&
           TicksSince(m_changed[total].load(std::memory_order_relaxed)) < ms;
}

bool CTrafficTotals::HadRecentTraffic(DWORD ms) const {
    // The prefetcher's own bytes (the flagged totals) are not a user's: it would keep itself busy.
    for (size_t t = kIn; t <= kCacheRead; ++t)
        if (t != kInFlagged && t != kOutFlagged && ChangedWithin(static_cast<Total>(t), ms)) return true;
    return false;
}

bool CTrafficTotals::HadRecentCacheTraffic(DWORD ms) const {
    return ChangedWithin(kCacheSent, ms);
}

void CTrafficTotals::Fill(CPerformance& performance) const {
    auto& v = performance.m_values;
    v[CPerformance::kBytesIn] = static_cast<uint32_t>(Get(kIn));
    v[CPerformance::kCacheBytesRead] = static_cast<uint32_t>(Get(kCacheRead));
    v[CPerformance::kBytesOut] = static_cast<uint32_t>(Get(kOut));
    v[CPerformance::kCacheBytesSent] = static_cast<uint32_t>(Get(kCacheSent));
    v[CPerformance::kBytesInFlagged] = static_cast<uint32_t>(Get(kInFlagged));
    v[CPerformance::kBytesOutFlagged] = static_cast<uint32_t>(Get(kOutFlagged));
    v[CPerformance::kOwnBytesSent] = static_cast<uint32_t>(Get(kOwnSent));
    for (size_t kind = 0; kind < m_filtered.size(); ++kind)
        v[CPerformance::kFilteredFirst + kind] = m_filtered[kind].load(std::memory_order_relaxed);
}

void CTrafficTotals::CountFiltered(size_t kind, uint32_t count) {
    // A kind of 8 or more is ignored instead of being written past the array.
    if (kind < m_filtered.size()) m_filtered[kind].fetch_add(count, std::memory_order_relaxed);
}

void CTrafficTotals::Reset() {
    for (auto& total : m_totals)
        total.store(0, std::memory_order_relaxed);
    for (auto& count : m_filtered)
        count.store(0, std::memory_order_relaxed);
}
