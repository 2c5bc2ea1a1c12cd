/*
 * Checks the HTML page built for an FTP folder listing and the helpers for grouped numbers, icons,
 * content types and dates. File makes entries whose time, owner and permissions are fixed, so a
 * test varies just name and size. The page is searched for fragments and not compared whole, so
 * markup between them may change without breaking a test.
 */
#include "engine/http/FtpListingPage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

ftp::ListEntry File(const std::string& name, int64_t size) {
    ftp::ListEntry entry;
    entry.name = name;
    entry.size = size;
    entry.time = {2020, 1, 31, 14, 30};
    entry.permissions = "-rw-r--r--";
    entry.user = "u";
    entry.group = "g";
    return entry;
}

TEST(FtpListingPageTest, RowsAreEscapedLinkedAndAlignedByTheNamesLength) {
    ftpgate::Listing listing;
    listing.folder = "/pub/<x>/";
    listing.baseUrl = "ftp://h/pub/%3Cx%3E/";
    listing.welcome = {"220-Hello <you> & \"them\"", "220 ready"};
    // The names cover HTML escaping, a name too long for its column, and two-byte UTF-8 letters
    // that must be percent-encoded byte by byte. The last size needs more than 32 bits.
    listing.entries = {File("a<b>&\"'.txt", 1234567), File(std::string(25, 'n'), 1234),
                       File("\xC3\xA9t\xC3\xA9 #%.txt", 5368709120)};
    ftp::ListEntry folder = File("sub dir", 4096);
    // A folder's link ends in a slash and its size of 4096 is not shown. Its seven-character name
    // takes 13 blanks to reach column 20, as 11 + 9 does for the first file, and ten more blanks
    // fill the size column.
    folder.isFolder = true;
    listing.entries.push_back(folder);
    std::string page = ftpgate::BuildListingPage(listing);
    const std::string present[] = {
        "<TITLE>Directory of /pub/&lt;x&gt;/</TITLE>",
        "<BASE HREF=\"ftp://h/pub/%3Cx%3E/\">",
        "Hello &lt;you&gt; &amp; &quot;them&quot;\n<br>ready<HR>",
        "<A HREF=\"../\"><B>Parent Directory</B></A>",
        // Eleven characters: nine blanks, then the size in ten columns.
        "<A HREF=\"a%3Cb%3E%26%22%27.txt\"><B>a&lt;b&gt;&amp;&quot;&#39;.txt</B></A>" + std::string(9, ' ') +
            " 1,234,567 ",
        // 25 characters: one blank, the size in four columns.
        "<B>nnnnnnnnnnnnnnnnnnnnnnnnn</B></A> 1,234 ",
        "<A HREF=\"%C3%A9t%C3%A9%20%23%25.txt\">",
        "5,368,709,120",
        "<A HREF=\"sub%20dir/\"><B>sub dir</B></A>" + std::string(13, ' ') + std::string(10, ' ') + " ",
        "2020-01-31 14:30",
    };
    for (const std::string& text : present)
        EXPECT_NE(page.find(text), std::string::npos) << text << "\n" << page;
    // The page's own bold tags are upper case, so a lower-case one could only be a file name that
    // went in unescaped.
    EXPECT_EQ(page.find("<b>"), std::string::npos);
}

TEST(FtpListingPageTest, AnEmptyRootSaysSo) {
    ftpgate::Listing listing;
    listing.folder = "/";
    listing.baseUrl = "ftp://h/";
    std::string page = ftpgate::BuildListingPage(listing);
    EXPECT_NE(page.find("No files found"), std::string::npos);
    // The root has no folder above it, so the link the test above expects must be missing.
    EXPECT_EQ(page.find("Parent Directory"), std::string::npos);
}

TEST(FtpListingPageTest, NumbersIconsTypesAndDates) {
    struct {
        int64_t value;
        const char* text;
    } numbers[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {123456, "123,456"}, {5368709120, "5,368,709,120"}};
    for (const auto& n : numbers)
        EXPECT_EQ(ftpgate::FormatGroupedNumber(n.value), n.text);
    // Upper-case extensions match too. An unlisted or absent extension falls back to the default
    // icon and application/octet-stream, while .exe shares that type but has its own icon.
    struct {
        const char* name;
        const char* icon;
        const char* type;
    } files[] = {
        {"a.JPG", "jpeg.gif", "image/jpeg"},
        {"a.gif", "jpeg.gif", "image/gif"},
        {"a.htm", "html.gif", "text/html"},
        {"a.TEXT", "txt.gif", "text/plain"},
        {"a.zip", "zip.gif", "application/zip"},
        {"a.exe", "exe.gif", "application/octet-stream"},
        {"noext", "default.gif", "application/octet-stream"},
        {"a.tar.gz", "default.gif", "application/octet-stream"},
    };
    for (const auto& f : files) {
        EXPECT_EQ(ftpgate::IconFor(File(f.name, 1)), f.icon) << f.name;
        EXPECT_EQ(ftpgate::ContentTypeFor(f.name), f.type) << f.name;
    }
    // The folder flag wins over the .zip in the name.
    ftp::ListEntry folder = File("x.zip", 1);
    folder.isFolder = true;
    EXPECT_EQ(ftpgate::IconFor(folder), "directory.gif");
    EXPECT_EQ(ftpgate::HttpDateOfModifyTime("20200131143000"), "Fri, 31 Jan 2020 14:30:00 GMT");
    EXPECT_EQ(ftpgate::HttpDateOfModifyTime("20200131143000.123"), "Fri, 31 Jan 2020 14:30:00 GMT");
    // In turn: empty, one digit short, month 13 with a letter in the seconds, month 13, hour 25,
    // and letters for the year. Each gives an empty string instead of a date.
    for (const char* bad :
         {"", "2020013114300", "2020133114300x", "20201331143000", "20200131253000", "abcd0131143000"})
        EXPECT_EQ(ftpgate::HttpDateOfModifyTime(bad), "") << bad;
}

}  // namespace
