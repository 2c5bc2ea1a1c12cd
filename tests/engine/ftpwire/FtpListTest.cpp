/*
 * Checks how one line of an FTP directory listing becomes a list entry, for Unix style and DOS
 * style servers. Tables of lines go through ParseListLine, which gives an entry when the line can
 * be read and nothing otherwise. The accepted table compares each field of the entry; the refused
 * table only asks that no entry comes back. Each line is parsed on its own, so no state passes
 * from one case to the next.
 */
#include "engine/ftpwire/FtpList.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(FtpListTest, UnixAndDosLinesGiveNameKindSizeAndTime) {
    struct Case {
        const char* line;
        const char* name;
        bool folder;
        // -1 means the line gives no size, as with a DOS <DIR>; a Unix folder keeps the number
        // listed, here 4096. The type must be 64 bits wide, since 5368709120 is 5 * 2^30.
        int64_t size;
        // A Unix line shows either a clock time or a year, and the missing part stays 0: "Mar 01
        // 12:34" gives year 0, "Dec 31  2019" gives 00:00. Two-digit DOS years get their century,
        // 20 as 2020 and 85 as 1985, and 12:05AM is hour 0 while 12:00PM is hour 12.
        int year, month, day, hour, minute;
        const char* user;
        const char* group;
    } cases[] = {
        {"drwxr-xr-x    2 0        0            4096 Mar 01 12:34 pub", "pub", true, 4096, 0, 3, 1, 12, 34,
         "0", "0"},
        {"-rw-r--r--    1 ftp      ftp    5368709120 Dec 31  2019 big.iso", "big.iso", false, 5368709120,
         2019, 12, 31, 0, 0, "ftp", "ftp"},
        {"-rw-r--r-- 1 owner group 12 Jan  5 09:07 two  blanks and one ", "two  blanks and one ", false, 12,
         0, 1, 5, 9, 7, "owner", "group"},
        // Group missing, as some servers list.
        {"-rw-r--r-- 1 ftp 7 Feb 28 2021 a", "a", false, 7, 2021, 2, 28, 0, 0, "ftp", ""},
        {"lrwxrwxrwx 1 root root 11 Jul  4 01:02 latest -> release-2.0", "latest", false, 11, 0, 7, 4, 1, 2,
         "root", "root"},
        {"-rw-r--r-- 1 u g 3 May 10 10:10 May 10 10:10", "May 10 10:10", false, 3, 0, 5, 10, 10, 10, "u",
         "g"},
        {"-rw-r--r-- 1 u g 3 Jun 10 10:10 \xC3\xA9t\xC3\xA9 <b>&.txt", "\xC3\xA9t\xC3\xA9 <b>&.txt", false, 3,
         0, 6, 10, 10, 10, "u", "g"},
        {"01-31-20  02:30PM       <DIR>          Program Files", "Program Files", true, -1, 2020, 1, 31, 14,
         30, "", ""},
        {"12-01-1999  12:05AM              1234 old.txt", "old.txt", false, 1234, 1999, 12, 1, 0, 5, "", ""},
        {"07-04-85  12:00PM   99 x", "x", false, 99, 1985, 7, 4, 12, 0, "", ""},
        {"07-04-2021  13:45   99 x y", "x y", false, 99, 2021, 7, 4, 13, 45, "", ""},
    };
    for (const Case& c : cases) {
        std::optional<ftp::ListEntry> entry = ftp::ParseListLine(c.line);
        // Ends the test at the first line that gives no entry, because the checks below
        // dereference it.
        ASSERT_TRUE(entry) << c.line;
        // The name is what follows the single blank after the time, so inner and trailing blanks
        // stay, and a name that itself looks like a date is not cut. For a link, the " -> target"
        // part is dropped.
        EXPECT_EQ(entry->name, c.name) << c.line;
        EXPECT_EQ(entry->isFolder, c.folder) << c.line;
        EXPECT_EQ(entry->size, c.size) << c.line;
        EXPECT_EQ(entry->time.year, c.year) << c.line;
        EXPECT_EQ(entry->time.month, c.month) << c.line;
        EXPECT_EQ(entry->time.day, c.day) << c.line;
        EXPECT_EQ(entry->time.hour, c.hour) << c.line;
        EXPECT_EQ(entry->time.minute, c.minute) << c.line;
        EXPECT_EQ(entry->user, c.user) << c.line;
        EXPECT_EQ(entry->group, c.group) << c.line;
    }
}

// Most of these lines differ from a readable one in a single column, so a refusal points to that
// column's check.
TEST(FtpListTest, LinesOfNeitherFormAndUnsafeNamesAreSkipped) {
    const char* skipped[] = {
        "",
        "total 12",
        "drwxr-xr-x 2 0 0 4096 Mar 01 12:34 .",
        "drwxr-xr-x 2 0 0 4096 Mar 01 12:34 ..",
        "drwxr-xr-x 2 0 0 4096 Mar 01 12:34 ",
        "-rw-r--r-- 1 u g 3 Mar 01 12:34 a/b",
        "-rw-r--r-- 1 u g 3 Mar 01 12:34 a\x01",
        "-rw-r--r-- 1 u g -3 Mar 01 12:34 negative",
        "-rw-r--r-- 1 u g 3 Foo 01 12:34 month",
        "-rw-r--r-- 1 u g 3 Mar 32 12:34 day",
        "-rw-r--r-- 1 u g 3 Mar 01 25:00 clock",
        "-rw-r--r-- 1 u g 99999999999999999999 Mar 01 12:34 huge",
        "xrw-r--r-- 1 u g 3 Mar 01 12:34 mode",
        "13-01-20  02:30PM  1 month",
        "01-31-20  13:30PM  1 clock",
        "01-31-20  02:30PM  <DIR>",
        "01-31-20  02:30PM  12x name",
    };
    for (const char* line : skipped)
        EXPECT_FALSE(ftp::ParseListLine(line)) << line;
}

TEST(FtpListTest, AVeryLongLineIsReadWhole) {
    // 64 KiB of name shows that no fixed buffer cuts the line; the "\r\n" added below must not end
    // up in the name.
    std::string name(64 * 1024, 'n');
    std::optional<ftp::ListEntry> entry =
        ftp::ParseListLine("-rw-r--r-- 1 u g 3 Mar 01 12:34 " + name + "\r\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, name);
}

}  // namespace
