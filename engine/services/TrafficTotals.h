// The engine's running traffic totals: bytes to and from servers (main, flagged and two further
// totals each way), bytes read from the HTTP cache and bytes the HTTP proxy answered from the cache
// or by itself. Each is a signed 32-bit count with the tick of its last change; many threads add.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/Types.h"

class CPerformance;

class CTrafficTotals {
  public:
    enum Total : size_t {
        kIn,
        kInFlagged,
        kInFurther1,
        kInFurther2,
        kOut,
        kOutFlagged,
        kOutFurther1,
        kOutFurther2,
        kCacheRead,
        kCacheSent,
        kOwnSent,
        kCount,
    };

    // The flags choose the total: the first the flagged one, the second and third the further ones,
    // none the main one.
    void CountBytesIn(uint32_t count, bool flagged, bool further1, bool further2);
    void CountBytesOut(uint32_t count, bool flagged, bool further1, bool further2);
    void AddCacheBytesRead(uint32_t count);
    // Bytes the HTTP proxy answered from the cache, or (flag) by itself.
    void CountCacheBytesSent(uint32_t count, bool own);

    // Pieces of page content of one of the eight kinds (in the performance record's order) the page
    // scanner removed.
    void CountFiltered(size_t kind, uint32_t count);

    // Any total but the two that count answers and the prefetcher's own changed within the last
    // `ms`.
    bool HadRecentTraffic(DWORD ms) const;
    // Bytes were answered from the cache within the last `ms`.
    bool HadRecentCacheTraffic(DWORD ms) const;
    // The seven reported totals into the record.
    void Fill(CPerformance& performance) const;
    void Reset();

    int32_t Get(Total total) const { return m_totals[total].load(std::memory_order_relaxed); }

  private:
    // A total that would turn negative restarts at `count`, its siblings of the same kind at 0.
    void Add(Total total, Total firstSibling, Total lastSibling, uint32_t count);
    bool ChangedWithin(Total total, DWORD ms) const;

    std::mutex m_wrapLock;
    std::array<std::atomic<int32_t>, kCount> m_totals{};
    std::array<std::atomic<DWORD>, kCount> m_changed{};
    std::array<std::atomic<bool>, kCount> m_everChanged{};
    std::array<std::atomic<uint32_t>, 8> m_filtered{};
};
