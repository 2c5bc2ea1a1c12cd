/*
 * Turns the raw counters of a statistics snapshot into display texts and a progress value, all in
 * one pass.
 */
#include "admin/core/PerformanceText.h"

#include "admin/core/TextHelpers.h"
#include "shared/records/Performance.h"

PerformanceShown ShowPerformance(const CPerformance& snapshot) {
    const auto& v = snapshot.m_values;
    // Widening the first operand carries the whole sum in 64 bits.
    uint64_t total = uint64_t{v[0]} + v[1] + v[2] + v[3];
    uint64_t cached = uint64_t{v[1]} + v[3];
    // An empty snapshot shows a share of 0 instead of dividing by zero.
    double share = total == 0 ? 0.0 : static_cast<double>(cached) / static_cast<double>(total);
    PerformanceShown shown;
    // Truncated: 300 cached of 800 bytes gives 375.
    shown.progress = static_cast<int32_t>(share * 1000.0);
    using trevallo::FormatGroupedInt;
    shown.cacheShare = FormatGroupedInt(static_cast<int64_t>(cached)) + " of " +
                       FormatGroupedInt(static_cast<int64_t>(total)) + " bytes (" +
                       trevallo::FormatGroupedDouble(share * 100.0, 1) + "%)";
    uint32_t cacheSize = v[CPerformance::kCacheSize];
    // The shift drops any part of a megabyte: 1,572,864 bytes show as 1 MB.
    shown.cacheSize = FormatGroupedInt(cacheSize >> 20) + " MB (" + FormatGroupedInt(cacheSize) + " bytes)";
    shown.freeSpace = FormatGroupedInt(v[CPerformance::kCacheFreeMegabytes]) + " MB";
    for (size_t i = 0; i < shown.filtered.size(); ++i)
        shown.filtered[i] = FormatGroupedInt(v[CPerformance::kFilteredFirst + i]);
    return shown;
}
