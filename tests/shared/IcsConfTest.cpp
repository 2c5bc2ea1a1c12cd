/*
 * Pins the byte image of CIcsConf in both directions and checks that damaged images are refused.
 * One hand-written image serves as the expected output, as the input for loading and as the base
 * for the cut and altered copies.
 */
#include "shared/records/IcsConf.h"

#include <gtest/gtest.h>

#include "tests/shared/RecordImage.h"

namespace {

constexpr const char* kImage =
    "01 00 00 00 06 00 00 00 01 00 00 00 01 00 00 00 "
    "02 00 00 00 03 00 00 00 04 00 00 00 05 00 00 00 "
    "06 00 00 00 07 00 00 00 08 00 00 00 09 00 00 00 "
    "0a 00 00 00 03 69 63 73 04 65 74 68 30 04 65 74 "
    "68 31 03 00 00 00 04 65 74 68 30 04 65 74 68 31 "
    "05 77 6c 61 6e 30 01 00 00 00 05 77 6c 61 6e 30 ";
// Three header words take 12 bytes, the ten words 40, and the texts with their length bytes 4, 5
// and 5, which makes 66. A change to kImage before the lists moves this offset.
constexpr size_t kAllAdaptersCount = 66;  // offset of the first list's count

}  // namespace

TEST(IcsConf, ImageIsTenWordsThreeTextsAndTwoCountedLists) {
    CIcsConf conf;
    conf.SetId(6);
    conf.m_words = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    conf.m_text = "ics";
    conf.m_externalAdapter = "eth0";
    conf.m_internalAdapter = "eth1";
    conf.m_allAdapters = {"eth0", "eth1", "wlan0"};
    conf.m_otherAdapters = {"wlan0"};
    EXPECT_TRUE(ImageIs(ImageOf(conf), kImage));

    CIcsConf back;
    ASSERT_TRUE(LoadImage(back, Unhex(kImage)));
    EXPECT_EQ(back.m_words, conf.m_words);
    EXPECT_EQ(back.m_text, "ics");
    EXPECT_EQ(back.m_externalAdapter, "eth0");
    EXPECT_EQ(back.m_internalAdapter, "eth1");
    EXPECT_EQ(back.m_allAdapters, conf.m_allAdapters);
    EXPECT_EQ(back.m_otherAdapters, conf.m_otherAdapters);
    EXPECT_TRUE(EveryCutIsRefused<CIcsConf>(Unhex(kImage)));
}

TEST(IcsConf, ListCountsThatLieAreRefused) {
    // The list holds three texts. A count of four makes the loader read into the second list's
    // count as if it were a text; the others are the extremes of a 32-bit count, signed or
    // unsigned.
    for (const char* count : {"ff ff ff ff", "00 00 00 80", "04 00 00 00", "ff ff ff 7f"}) {
        std::string image = Unhex(kImage);
        image.replace(kAllAdaptersCount, 4, Unhex(count));
        CIcsConf back;
        EXPECT_THROW(LoadImage(back, image), CArchiveException) << count;
    }
}
