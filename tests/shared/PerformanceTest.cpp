#include "shared/records/Performance.h"

#include <gtest/gtest.h>

#include "tests/shared/RecordImage.h"

TEST(Performance, ImageIsSchemaThenSeventeenValuesInOrder) {
    CPerformance performance;
    performance.SetId(0x21);
    for (size_t i = 0; i < CPerformance::kValues; ++i)
        performance.m_values[i] = 0x0100 * static_cast<uint32_t>(i) + 0x10;
    performance.m_values[CPerformance::kCacheSize] = 0xA1B2C3D4;
    const char* image =
        "01000000 21000000"                    // record base: its schema, the identity
        "01000000"                             // schema
        "10000000 10010000 10020000 10030000"  // bytes in, read from the cache, out, answered from it
        "10040000 10050000 10060000"           // flagged in and out, answered by the proxy itself
        "d4c3b2a1 10080000"                    // cache size, free megabytes
        "10090000 100a0000 100b0000 100c0000"  // filtered-content counts
        "100d0000 100e0000 100f0000 10100000";
    EXPECT_TRUE(ImageIs(ImageOf(performance), image));

    CPerformance loaded;
    ASSERT_TRUE(LoadImage(loaded, Unhex(image)));
    EXPECT_EQ(loaded.m_values, performance.m_values);
}
