/*
 * Pins the stored image of a CDodEntry in both directions; the password must come back as it was
 * given, and the test's name records that the image holds it unencrypted.
 */
#include "shared/records/DodEntry.h"

#include <gtest/gtest.h>

#include "tests/shared/RecordImage.h"

namespace {

constexpr const char* kImage =
    "01 00 00 00 04 00 00 00 01 00 00 00 06 4f 66 66 "
    "69 63 65 03 61 6e 6e 06 73 33 63 72 65 74 04 57 "
    "4f 52 4b 07 35 35 35 31 32 33 34 ";

}  // namespace

TEST(DodEntry, ImageIsFiveStringsWithThePasswordInPlain) {
    CDodEntry entry("Office", "ann", "s3cret", "WORK", "5551234");
    // The id must be set before the image is compared.
    entry.SetId(4);
    EXPECT_TRUE(ImageIs(ImageOf(entry), kImage));

    CDodEntry back;
    ASSERT_TRUE(LoadImage(back, Unhex(kImage)));
    EXPECT_EQ(back.m_entryName, "Office");
    EXPECT_EQ(back.m_userName, "ann");
    EXPECT_EQ(back.m_password, "s3cret");
    EXPECT_EQ(back.m_domain, "WORK");
    EXPECT_EQ(back.m_callbackNumber, "5551234");
    EXPECT_TRUE(EveryCutIsRefused<CDodEntry>(Unhex(kImage)));
}
