/*
 * Checks how a received payload is taken apart into code, identity, success sign and text. Parsing
 * ends at the first NUL or at the payload's end, while the raw bytes stay complete for an image
 * behind the text.
 */
#include "shared/records/DVMessage.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

TEST(DVMessage, ParsesOnlyInsideThePayload) {
    struct Case {
        std::string payload;
        int32_t code, id;
        bool success;
        std::string text;
    } cases[] = {
        {"36 1 + 1 4.1.0.5+12345\0"s, 36, 1, true, "1 4.1.0.5+12345"},
        {"58 16 + Disk full\0"s, 58, 16, true, "Disk full"},
        {"101 7 - CUser \0"s, 101, 7, false, "CUser "},
        {"2 42\0"s, 2, 42, false, ""},
        {"49 5 +\0"s, 49, 5, true, ""},
        {"66 3000000000 +\0"s, 66, static_cast<int32_t>(3000000000u), true, ""},
        {"36"s, 36, 0, false, ""},  // no NUL: the end of the payload ends it
        {"58 16"s, 58, 16, false, ""},
        {"58 16 "s, 58, 16, false, ""},
        {"7 1 x\0tail"s, 7, 1, false, "x"},
        {""s, 0, 0, false, ""},
        {"\0 1 + hidden"s, 0, 0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        CDVMessage message(c.payload);
        EXPECT_EQ(message.m_code, c.code);
        // The identity is kept in a signed field: 3000000000 wraps to -1294967296, the same 32
        // bits.
        EXPECT_EQ(message.m_id, c.id);
        EXPECT_EQ(message.m_success, c.success);
        EXPECT_EQ(message.m_text, c.text);
        EXPECT_EQ(message.m_raw, c.payload);
    }
}

TEST(DVMessage, ObjectImageStaysInTheRawBytes) {
    // The s suffix keeps the bytes behind the NUL, which a plain literal would lose.
    std::string payload = "99 7 + CUser \0\x01\x02\x00\x03"s;
    CDVMessage message(payload);
    EXPECT_EQ(message.m_text, "CUser ");
    EXPECT_EQ(message.m_raw, payload);
    EXPECT_EQ(message.Header(), "99 7 + CUser ");
}

TEST(DVMessage, SplitText) {
    CDVMessage two("6 1 + Port 80 90\0"s);
    two.SplitText();
    EXPECT_EQ(two.m_firstWord, "Port");
    EXPECT_EQ(two.m_rest, "80 90");
    CDVMessage one("6 1 + Port\0"s);
    one.SplitText();
    // Without a blank there is no split, and the single word is not put in m_firstWord either.
    EXPECT_EQ(one.m_firstWord, "");
    EXPECT_EQ(one.m_rest, "");
}
