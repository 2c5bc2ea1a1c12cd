/*
 * Checks how a site record is stored, loaded and copied. One sample site goes through the current
 * image and back, while images of older schemas are put together by hand, field by field, and
 * loaded into default sites. A field newer than the image must keep its default, except that the
 * banned flag is worked out from the approved flag when only the latter was stored.
 */
#include "shared/records/Site.h"

#include <gtest/gtest.h>

#include "tests/shared/RecordImage.h"

namespace {

// The flags and the owner are set against the defaults the older-schema test expects, so a skipped
// field shows up. Everyone is switched off and one group named, which gives the selection at the
// end of the image some content.
CSite Sample() {
    CSite site;
    site.m_name = "Ads";
    site.m_description = "banner farm";
    site.m_address = "*.ads.test";
    site.m_banned = 1;
    site.m_approved = 0;
    site.m_notCached = 1;
    site.m_approveByUrl = 1;
    site.m_ignoreCase = 1;
    site.m_banByString = 1;
    site.m_owner = 77;
    site.m_notPrefetched = 1;
    site.m_appliesTo.m_everyone = 0;
    site.m_appliesTo.m_groups.AddGroup("kids");
    return site;
}

// The image up to and including schema `schema`'s fields, as the configuration program writes it.
std::string ImageOfSchema(CSite& site, int32_t schema) {
    ImageWriter w;
    // The leading 1 is the record base's own schema, followed by the identity; the site's schema
    // comes third and decides which of the fields below a loader may expect.
    w << uint32_t{1} << site.GetId() << schema << site.m_name << site.m_description << site.m_address;
    // Approved precedes banned because it entered the format one schema earlier; fields are
    // appended in order of schema, and changing that order would shift each later value.
    if (schema >= 2) w << site.m_approved;
    if (schema >= 3) w << site.m_banned;
    if (schema >= 4) w << site.m_notCached;
    if (schema >= 5) w << site.m_approveByUrl;
    if (schema >= 6) w << site.m_ignoreCase << site.m_banByString;
    if (schema >= 7) w << site.m_owner;
    if (schema >= 8) w << site.m_notPrefetched;
    if (schema >= 9) site.m_appliesTo.Serialize(w.Archive());
    return w.Bytes();
}

// Compares field by field and leaves the identity out. A field added to CSite needs a line here
// too, or the round trip and the copy test would pass without it.
void ExpectSameFields(const CSite& a, const CSite& b) {
    EXPECT_EQ(a.m_name, b.m_name);
    EXPECT_EQ(a.m_description, b.m_description);
    EXPECT_EQ(a.m_address, b.m_address);
    EXPECT_EQ(a.m_banned, b.m_banned);
    EXPECT_EQ(a.m_approved, b.m_approved);
    EXPECT_EQ(a.m_notCached, b.m_notCached);
    EXPECT_EQ(a.m_notPrefetched, b.m_notPrefetched);
    EXPECT_EQ(a.m_approveByUrl, b.m_approveByUrl);
    EXPECT_EQ(a.m_ignoreCase, b.m_ignoreCase);
    EXPECT_EQ(a.m_banByString, b.m_banByString);
    EXPECT_EQ(a.m_owner, b.m_owner);
    EXPECT_EQ(a.m_appliesTo.m_everyone, b.m_appliesTo.m_everyone);
    EXPECT_EQ(a.m_appliesTo.m_users.GetNames(), b.m_appliesTo.m_users.GetNames());
    EXPECT_EQ(a.m_appliesTo.m_groups.GetNames(), b.m_appliesTo.m_groups.GetNames());
}

TEST(Site, ImageInFieldOrder) {
    CSite site = Sample();
    // Only the site's own identity is set here. The 2, 3 and 4 in the expected bytes are those of
    // the selection, its users and its groups, given when the records were built.
    site.SetId(12);
    EXPECT_TRUE(ImageIs(ImageOf(site),
                        "01 00 00 00 0c 00 00 00 09 00 00 00 03 41 64 73 "
                        "0b 62 61 6e 6e 65 72 20 66 61 72 6d 0a 2a 2e 61 "
                        "64 73 2e 74 65 73 74 00 00 00 00 01 00 00 00 01 "
                        "00 00 00 01 00 00 00 01 00 00 00 01 00 00 00 4d "
                        "00 00 00 01 00 00 00 01 00 00 00 02 00 00 00 02 "
                        "00 00 00 00 00 00 00 01 00 00 00 03 00 00 00 01 "
                        "00 00 00 00 00 01 00 00 00 04 00 00 00 01 00 00 "
                        "00 01 00 04 6b 69 64 73 01 00 00 00 01 00 00 00 "));
    CSite back;
    ASSERT_TRUE(LoadImage(back, ImageOf(site)));
    ExpectSameFields(back, site);
}

TEST(Site, OlderSchemasLeaveLaterFieldsAtTheirDefaults) {
    // Stops at 8 because schema 9 is the one the site itself writes, covered by the test above.
    for (int32_t schema = 1; schema <= 8; ++schema) {
        SCOPED_TRACE(schema);
        CSite site = Sample();
        CSite back;
        ASSERT_TRUE(LoadImage(back, ImageOfSchema(site, schema)));
        EXPECT_EQ(back.m_address, "*.ads.test");
        EXPECT_EQ(back.m_notCached, schema >= 4 ? 1 : 0);
        EXPECT_EQ(back.m_banByString, schema >= 6 ? 1 : 0);
        EXPECT_EQ(back.m_owner, schema >= 7 ? 77u : 0u);
        EXPECT_EQ(back.m_notPrefetched, schema >= 8 ? 1 : 0);
        EXPECT_EQ(back.m_appliesTo.m_everyone, 1);  // everyone until schema 9
    }
}

TEST(Site, BeforeSchemaThreeBannedIsTheOppositeOfApproved) {
    for (int32_t approved : {0, 1}) {
        CSite site;
        site.m_approved = approved;
        CSite back;
        // Schema 2 stores approved but not banned, so the loader has to derive it: approved 0
        // gives banned 1, and approved 1 gives banned 0. Trying both values keeps a fixed default
        // from passing.
        ASSERT_TRUE(LoadImage(back, ImageOfSchema(site, 2)));
        EXPECT_EQ(back.m_approved, approved);
        EXPECT_EQ(back.m_banned, approved ? 0 : 1);
    }
}

TEST(Site, CopyCarriesEverything) {
    CSite site = Sample();
    CSite copy(site);
    ExpectSameFields(copy, site);
    // A copy keeps the identity as well, which the field comparison does not look at.
    EXPECT_EQ(copy.GetId(), site.GetId());
}

}  // namespace
