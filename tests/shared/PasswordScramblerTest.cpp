/*
 * Pins the password scrambling down from the cipher up: first TeaEncipher and TeaDecipher alone,
 * then ScramblePassword and UnscramblePassword as a pair over several lengths, then one block
 * rebuilt by hand from the cipher. The last test covers hex that is too long, ends in a partial
 * block or is empty.
 */
#include "shared/records/PasswordScrambler.h"

#include <gtest/gtest.h>

TEST(PasswordScrambler, TeaMatchesTheStandardVector) {
    const uint32_t key[4] = {0, 0, 0, 0};
    uint32_t y = 0, z = 0;
    TeaEncipher(y, z, key);
    EXPECT_EQ(y, 0x41ea3a0au);
    EXPECT_EQ(z, 0x94baa940u);
    TeaDecipher(y, z, key);
    EXPECT_EQ(y, 0u);
    EXPECT_EQ(z, 0u);
}

TEST(PasswordScrambler, PasswordsRoundTrip) {
    const std::string key = "HarborlightPines";
    // Each character becomes a block of its own, 16 hex digits, so 9 characters give 144. The
    // lengths cover no text, one character and both sides of a full eight-byte window.
    for (size_t length : {0, 1, 8, 9, 100}) {
        std::string text;
        for (size_t i = 0; i < length; ++i)
            text.push_back(static_cast<char>(' ' + (i * 7) % 95));
        SCOPED_TRACE(text);
        std::string hex = ScramblePassword(key, text);
        EXPECT_EQ(hex.size(), 16 * length);
        EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_EQ(UnscramblePassword(key, hex), text);
    }
}

TEST(PasswordScrambler, KnownImageAndWrongKey) {
    std::string hex = ScramblePassword("MaplecrestOtters", "abc");
    EXPECT_EQ(hex.size(), 48u);
    // Each character is enciphered with the seven bytes after it: A = 'b' 'c' 0 'a', B = 0.
    uint32_t key[4] = {0x6c70614d, 0x65726365, 0x744f7473, 0x73726574};  // "MaplecrestOtters"
    uint32_t a = 0x62630061, b = 0;
    TeaEncipher(a, b, key);
    char first[17];
    // The words go out low byte first: 0x62630061 would be written 61006362.
    snprintf(first, sizeof first, "%02x%02x%02x%02x%02x%02x%02x%02x", a & 0xFF, a >> 8 & 0xFF, a >> 16 & 0xFF,
             a >> 24, b & 0xFF, b >> 8 & 0xFF, b >> 16 & 0xFF, b >> 24);
    EXPECT_EQ(hex.substr(0, 16), first);
    EXPECT_NE(UnscramblePassword("HarborlightPines", hex), "abc");
}

TEST(PasswordScrambler, UnscrambleCapsAndTakesOddDigits) {
    const std::string key = "HarborlightPines";
    // 1500 characters come back as 1023: unscrambling stops there, however much hex is left.
    std::string hex = ScramblePassword(key, std::string(1500, 'z'));
    EXPECT_EQ(UnscramblePassword(key, hex), std::string(1023, 'z'));
    // A trailing odd digit or a partial block adds no character.
    EXPECT_EQ(UnscramblePassword(key, ScramblePassword(key, "ab") + "f"), "ab");
    EXPECT_EQ(UnscramblePassword(key, ScramblePassword(key, "ab") + "0123"), "ab");
    EXPECT_EQ(UnscramblePassword(key, ""), "");
}
