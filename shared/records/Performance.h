// The engine's traffic and cache figures as configuration programs receive them: seventeen counts.
#pragma once

#include <array>
#include <cstdint>

#include "shared/records/DVObject.h"

class CPerformance : public CDVObject {
    DECLARE_SERIAL(CPerformance)
  public:
    static constexpr uint32_t kSchema = 1;
    static constexpr size_t kValues = 17;
    enum Value : size_t {
        kBytesIn = 0,
        kCacheBytesRead = 1,
        kBytesOut = 2,
        kCacheBytesSent = 3,
        kBytesInFlagged = 4,
        kBytesOutFlagged = 5,
        kOwnBytesSent = 6,
        kCacheSize = 7,
        kCacheFreeMegabytes = 8,
        kFilteredFirst = 9,  // eight filtered-content counts follow
    };

    CPerformance() = default;
    CPerformance(const CPerformance& source) : CDVObject() { CopyFrom(source); }

    void Serialize(CArchive& ar) override;

    std::array<uint32_t, kValues> m_values{};
};
