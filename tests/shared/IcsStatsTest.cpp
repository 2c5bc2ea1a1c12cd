/*
 * Pins the byte image of CIcsStats in both directions, the zeroed state of a fresh record and the
 * refusal of every shortened image.
 */
#include "shared/records/IcsStats.h"

#include <gtest/gtest.h>

#include "tests/shared/RecordImage.h"

namespace {

constexpr const char* kImage =
    "01 00 00 00 05 00 00 00 01 00 00 00 01 00 00 00 "
    "02 00 00 00 03 00 00 00 fc ff ff ff 05 00 00 00 "
    "06 00 00 00 02 6f 6b ";

}  // namespace

TEST(IcsStats, ImageIsSixWordsAndAText) {
    CIcsStats fresh;
    EXPECT_EQ(fresh.m_words, (std::array<int32_t, 6>{}));
    EXPECT_TRUE(fresh.m_text.empty());

    CIcsStats stats;
    stats.SetId(5);
    // The negative word shows that the sign survives: -4 is stored as fc ff ff ff and must load as
    // -4.
    stats.m_words = {1, 2, 3, -4, 5, 6};
    stats.m_text = "ok";
    EXPECT_TRUE(ImageIs(ImageOf(stats), kImage));

    CIcsStats back;
    ASSERT_TRUE(LoadImage(back, Unhex(kImage)));
    EXPECT_EQ(back.m_words, stats.m_words);
    EXPECT_EQ(back.m_text, "ok");
    EXPECT_TRUE(EveryCutIsRefused<CIcsStats>(Unhex(kImage)));
}
