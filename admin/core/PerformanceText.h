// What the Performance view shows of a statistics snapshot: the share of bytes served from the
// cache, the cache's size, the free space and the filtered-content counts. Sums are 64-bit: four
// 32-bit totals together pass 4 GiB.
#pragma once

#include <array>
#include <cstdint>
#include <string>

class CPerformance;

struct PerformanceShown {
    int32_t progress;  // 0 to 1000: the cache's share
    std::string cacheShare;
    std::string cacheSize;
    std::string freeSpace;
    std::array<std::string, 8> filtered;  // ads, background images, sound, pop-ups, refresh, applets, JS, VBS
};

PerformanceShown ShowPerformance(const CPerformance& snapshot);
