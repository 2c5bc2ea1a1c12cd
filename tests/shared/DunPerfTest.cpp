/*
 * Pins the stored image of CDunPerf for two schemas. The newer one must match in both directions;
 * the older one is only loaded, and the field it lacks must end up zero. Both loads share
 * ExpectSampleFields, so the common fields must come out alike wherever the layout puts them.
 */
#include "shared/records/DunPerf.h"

#include <gtest/gtest.h>

#include "tests/shared/RecordImage.h"

namespace {

constexpr const char* kImage =
    "01 00 00 00 07 00 00 00 02 00 00 00 e8 03 00 00 "
    "d0 07 00 00 c0 da 00 00 00 f1 53 65 58 f3 53 65 "
    "06 4f 66 66 69 63 65 2a 00 00 00 01 00 00 00 05 "
    "00 00 00 01 00 00 00 01 00 00 00 02 00 00 00 03 "
    "00 00 00 fc ff ff ff 05 00 00 00 06 00 00 00 02 "
    "6f 6b ";
// Schema 1: no route age, the statistics right after the connection name.
constexpr const char* kSchemaOneImage =
    "01 00 00 00 07 00 00 00 01 00 00 00 e8 03 00 00 "
    "d0 07 00 00 c0 da 00 00 00 f1 53 65 58 f3 53 65 "
    "06 4f 66 66 69 63 65 01 00 00 00 05 00 00 00 01 "
    "00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 fc "
    "ff ff ff 05 00 00 00 06 00 00 00 02 6f 6b ";

// The route age is left out because it differs between the schemas; each test checks it
// separately.
void ExpectSampleFields(const CDunPerf& perf) {
    EXPECT_EQ(perf.m_bytesReceived, 1000);
    EXPECT_EQ(perf.m_bytesSent, 2000);
    EXPECT_EQ(perf.m_connectSpeed, 56000);
    EXPECT_EQ(perf.m_connectTime.GetTime(), 1700000000);
    EXPECT_EQ(perf.m_sampleTime.GetTime(), 1700000600);
    EXPECT_EQ(perf.m_connectionName, "Office");
    EXPECT_EQ(perf.m_icsStats.m_words, (std::array<int32_t, 6>{1, 2, 3, -4, 5, 6}));
    EXPECT_EQ(perf.m_icsStats.m_text, "ok");
}

}  // namespace

TEST(DunPerf, ANewSampleIsZeroAtThePresentTime) {
    // Reading the clock before and after construction brackets the record's own time, so the check
    // holds even if a second passes in between.
    int64_t before = CTime::GetCurrentTime().GetTime();
    CDunPerf perf;
    int64_t after = CTime::GetCurrentTime().GetTime();
    EXPECT_GE(perf.m_connectTime.GetTime(), before);
    EXPECT_LE(perf.m_connectTime.GetTime(), after);
    EXPECT_EQ(perf.m_sampleTime.GetTime(), perf.m_connectTime.GetTime());
    EXPECT_EQ(perf.m_bytesReceived + perf.m_bytesSent + perf.m_connectSpeed + perf.m_routeAge, 0);
    EXPECT_TRUE(perf.m_connectionName.empty());
}

TEST(DunPerf, ImageEmbedsTheSharingStatisticsWithTheirBase) {
    CDunPerf perf;
    perf.SetId(7);
    perf.m_bytesReceived = 1000;
    perf.m_bytesSent = 2000;
    perf.m_connectSpeed = 56000;
    perf.m_connectTime = CTime(1700000000);
    perf.m_sampleTime = CTime(1700000600);
    perf.m_connectionName = "Office";
    perf.m_routeAge = 42;
    // The embedded statistics carry an id of their own; using 5 beside the outer 7 would reveal a
    // mix-up in the image.
    perf.m_icsStats.SetId(5);
    // The negative word checks that the sign survives storing and loading.
    perf.m_icsStats.m_words = {1, 2, 3, -4, 5, 6};
    perf.m_icsStats.m_text = "ok";
    EXPECT_TRUE(ImageIs(ImageOf(perf), kImage));

    CDunPerf back;
    ASSERT_TRUE(LoadImage(back, Unhex(kImage)));
    ExpectSampleFields(back);
    EXPECT_EQ(back.m_routeAge, 42);
    EXPECT_TRUE(EveryCutIsRefused<CDunPerf>(Unhex(kImage)));
}

TEST(DunPerf, SchemaOneHasNoRouteAge) {
    CDunPerf back;
    // The old value must be overwritten: a load that merely skipped the missing field would leave
    // 9 here.
    back.m_routeAge = 9;
    ASSERT_TRUE(LoadImage(back, Unhex(kSchemaOneImage)));
    ExpectSampleFields(back);
    EXPECT_EQ(back.m_routeAge, 0);
    EXPECT_TRUE(EveryCutIsRefused<CDunPerf>(Unhex(kSchemaOneImage)));
}
