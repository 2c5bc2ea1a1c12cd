/*
 * Checks text formatting, comparison and trimming helpers, string table lookup and time arithmetic
 * against fixed results.
 */
#include "platform/Format.h"
#include "platform/StringTable.h"
#include "platform/Time.h"

#include <gtest/gtest.h>

TEST(Format, PrintfFormatsOfAnyLength) {
    EXPECT_EQ(Format("%d %u %c %s ", 41, 7u, '+', "CUser"), "41 7 + CUser ");
    std::string longText(1000, 'x');
    // The result is 1002 characters long, so formatting through a small fixed buffer would cut it.
    EXPECT_EQ(Format("<%s>", longText.c_str()), "<" + longText + ">");
    EXPECT_EQ(Format("%02d/%02d/%04d", 3, 7, 2026), "03/07/2026");
}

TEST(Format, CaseInsensitiveHelpers) {
    EXPECT_TRUE(EqualsNoCase("Content-Length", "content-LENGTH"));
    EXPECT_FALSE(EqualsNoCase("Host", "Hosts"));
    EXPECT_LT(CompareNoCase("abc", "ABD"), 0);
    EXPECT_EQ(Trim("  a b \r\n"), "a b");
}

TEST(StringTable, LooksUpRegisteredTexts) {
    static const StringTableEntry entries[] = {{185, "Loading"}, {334, "Starting Logger"}};
    RegisterStrings(entries);
    EXPECT_EQ(LoadString(185), "Loading");
    // An unregistered number gives an empty text, not an error.
    EXPECT_EQ(LoadString(1), "");
}

TEST(Time, SpansAndTicks) {
    CTime a(2026, 12, 12, 10, 30, 0);
    CTime b = a + CTimeSpan(1, 2, 3, 4);
    // One day, 2 h, 3 min and 4 s: 86400 + 7200 + 180 + 4 = 93784.
    EXPECT_EQ((b - a).GetTotalSeconds(), 93784);
    EXPECT_EQ(b.GetDay(), 13);
    EXPECT_EQ(a.Format("%H:%M"), "10:30");
    // 16 ticks up to the wrap and 5 after it.
    EXPECT_EQ(static_cast<DWORD>(5u - 0xFFFFFFF0u), 21u);  // tick arithmetic wraps
}
