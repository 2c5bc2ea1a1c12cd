/*
 * Checks the stored form of an accounting record and the arithmetic on its 64-bit amount. The
 * amount is written as two 32-bit words, so both the word order and the carry between the words
 * are tested with values around 2^32.
 */
#include "shared/records/UserAccountingItem.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/shared/RecordImage.h"

TEST(UserAccountingItem, ImageCarriesTheAmountHighWordFirst) {
    CUserAccountingItem item;
    // Four different bytes make the byte order visible: the identity is stored as 04 03 02 01.
    item.SetId(0x01020304);
    item.m_amount = uint64_t{1} << 32;  // high word 1, low word 0
    item.m_rate = 0.5;
    item.m_scale = 0.25;
    // The length of 36 (8 for the base, 4 schema, 8 amount, 16 for two doubles) must be given,
    // because the text contains zero bytes and would otherwise end after its first byte.
    std::string expected(
        "\x01\0\0\0\x04\x03\x02\x01"  // base: schema 1, identity
        "\x01\0\0\0"                  // schema
        "\x01\0\0\0\0\0\0\0"          // high word, low word
        "\0\0\0\0\0\0\xe0\x3f"        // 0.5
        "\0\0\0\0\0\0\xd0\x3f",       // 0.25
        36);
    EXPECT_EQ(ImageOf(item), expected);

    CUserAccountingItem loaded;
    EXPECT_TRUE(LoadImage(loaded, expected));
    EXPECT_EQ(loaded.m_amount, uint64_t{1} << 32);
    EXPECT_EQ(loaded.m_rate, 0.5);
    EXPECT_EQ(loaded.m_scale, 0.25);
}

TEST(UserAccountingItem, CountsCarryAndBorrowAcrossTheWordsAndStopAtZero) {
    constexpr uint64_t k4G = uint64_t{1} << 32;
    struct Case {
        uint64_t start;
        bool add;
        uint32_t count;
        uint64_t expected;
    } cases[] = {
        {0, true, 10, 10},         {k4G - 1, true, 1, k4G},  // carry into the high word
        {k4G, false, 1, k4G - 1},                            // borrow from it
        {5, false, 5, 0},          {5, false, 6, 0},         // clamped, never wrapped
        {0, false, 0xFFFFFFFF, 0}, {3 * k4G + 7, false, 8, 3 * k4G - 1},
    };
    // In the last case the low word 7 cannot give 8, so the high word drops from 3 to 2 and the
    // low word becomes 0xFFFFFFFF, which is 3 * 2^32 - 1.
    for (const Case& c : cases) {
        CUserAccountingItem item;
        item.m_amount = c.start;
        if (c.add) {
            item.Add(c.count);
        } else {
            item.Subtract(c.count);
        }
        EXPECT_EQ(item.m_amount, c.expected) << c.start << (c.add ? " + " : " - ") << c.count;
    }
}
