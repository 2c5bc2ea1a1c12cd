/*
 * Checks one ad site record in two ways. Its fields are compared with a golden image byte by byte
 * and read back from it, and its fragments are tried as case-blind substrings of given texts.
 */
#include "shared/records/AdSite.h"

#include <gtest/gtest.h>

#include "tests/shared/RecordImage.h"

namespace {

TEST(AdSite, ImageInFieldOrder) {
    CAdSite site;
    site.SetId(5);
    site.m_site = "ads.test";
    site.m_description = "x";
    site.m_exclusive = 1;
    site.m_redirectsAreAds = 0;
    site.m_fragments = {"/ad/", "bn"};
    // Two four-byte numbers for the base, here 1 and identity 5, come before the record's own
    // schema; strings carry a length byte first, so 08 leads the eight letters of ads.test.
    const char* golden =
        "01 00 00 00 05 00 00 00 01 00 00 00 08 61 64 73 "
        "2e 74 65 73 74 01 78 01 00 00 00 00 00 00 00 02 "
        "00 00 00 04 2f 61 64 2f 02 62 6e ";
    EXPECT_TRUE(ImageIs(ImageOf(site), golden));
    CAdSite back;
    ASSERT_TRUE(LoadImage(back, Unhex(golden)));
    EXPECT_EQ(back.m_site, "ads.test");
    EXPECT_EQ(back.m_description, "x");
    EXPECT_EQ(back.m_exclusive, 1);
    EXPECT_EQ(back.m_fragments, site.m_fragments);

    // A load replaces the fragments rather than adding to them.
    ASSERT_TRUE(LoadImage(back, Unhex(golden)));
    EXPECT_EQ(back.m_fragments.size(), 2u);
}

TEST(AdSite, FragmentsMatchIgnoringCaseAndEmptyOnesNever) {
    CAdSite site;
    site.m_fragments = {"", "/Banner"};
    struct {
        const char* text;
        bool ad;
    } cases[] = {
        {"", false},
        {"/index.html", false},  // the empty fragment occurs everywhere and must not count
        {"/img/BANNER/1.gif", true},
        {"/banne", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(site.Matches(c.text), c.ad) << c.text;
}

}  // namespace
