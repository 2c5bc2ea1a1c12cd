/*
 * Checks how CLogFile writes, names and reads back its files. Writing goes through OpenForAppend,
 * Write and Close, and the whole text on disk is compared, so separators and placeholders count
 * too. The naming test turns log names into file names and back. The reading tests put raw lines
 * on disk and follow ReadRecord until it returns false, with overlong lines counted by
 * GetSkippedLines.
 */
#include "shared/records/LogFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "shared/records/LogEvent.h"
#include "tests/platform/TempRoot.h"

namespace {

// 2024-03-05 06:07:08 local time.
CTime Moment() {
    return CTime(2024, 3, 5, 6, 7, 8);
}

}  // namespace

TEST(LogFile, FirstWriteAfterOpeningStartsWithAFirstEventLine) {
    TempRoot root;
    CLogFile file(root.Path(), "HTTP Proxy");
    ASSERT_TRUE(file.OpenForAppend());
    // The first write after opening yields two lines: a First Event line with the same time,
    // client, user and number, and then the event itself.
    file.Write(Moment(), "192.168.0.7", "bob", 12, kLogRequest, "GET\thttp://example.org/");
    file.Write(Moment(), "", "", 0, kLogServiceStart, "");
    // An empty client or user and a zero number are written as N/A. Code 99 has no event name, so
    // that column stays empty and two tabs meet before "odd".
    file.Write(Moment(), "10.0.0.1", "", 0, 99, "odd");
    file.Close();
    // Opening again makes the next write a first one, even though the file already has content.
    ASSERT_TRUE(file.OpenForAppend());
    // One second later, so the expected time ends in 09. The number is the largest unsigned 32-bit
    // value and must not be printed as -1.
    file.Write(Moment() + CTimeSpan(1), "10.0.0.2", "eve", 4294967295u, kLogLogout, "");
    file.Close();

    EXPECT_EQ(Slurp(root.Path() + "/HTTP Proxy.log"),
              "03/05/2024\t06:07:08\t192.168.0.7\tbob\t12\tFirst Event\t\n"
              "03/05/2024\t06:07:08\t192.168.0.7\tbob\t12\tRequest\tGET\thttp://example.org/\n"
              "03/05/2024\t06:07:08\tN/A\tN/A\tN/A\tService Start\t\n"
              "03/05/2024\t06:07:08\t10.0.0.1\tN/A\tN/A\t\todd\n"
              "03/05/2024\t06:07:09\t10.0.0.2\teve\t4294967295\tFirst Event\t\n"
              "03/05/2024\t06:07:09\t10.0.0.2\teve\t4294967295\tLogout\t\n");
}

TEST(LogFile, OutsideTextCannotBreakTheLineFormat) {
    TempRoot root;
    CLogFile file(root.Path(), "x");
    ASSERT_TRUE(file.OpenForAppend());
    // Client and user are single columns, so a tab, CR or LF in them becomes a space each, and CR
    // LF leaves two. The detail keeps its tab, which separates further fields, but loses its line
    // breaks.
    file.Write(Moment(), "10.0.0.1\tfake", "bob\r\n01/01/2024", 1, kLogRequest, "a\tb\r\nc");
    file.Close();
    EXPECT_EQ(Slurp(root.Path() + "/x.log"),
              "03/05/2024\t06:07:08\t10.0.0.1 fake\tbob  01/01/2024\t1\tFirst Event\t\n"
              "03/05/2024\t06:07:08\t10.0.0.1 fake\tbob  01/01/2024\t1\tRequest\ta\tb  c\n");
    EXPECT_EQ(CLogFile::LogSafeText("a\tb\rc\nd"), "a b c d");
}

TEST(LogFile, NamesMapToFileNamesInsideTheFolderAndBack) {
    // A leading dot, slashes, control characters and the percent sign become % and two hex digits.
    // Escaping the percent sign keeps the way back unambiguous: "100%" becomes "100%25.log". Dots
    // further on stay as they are, since without a slash they cannot leave the folder.
    struct Case {
        std::string name;
        std::string fileName;
    } cases[] = {
        {"bob", "bob.log"},
        {"Mary Jane", "Mary Jane.log"},
        {"../../etc/x", "%2E.%2F..%2Fetc%2Fx.log"},
        {"..", "%2E..log"},
        {".profile", "%2Eprofile.log"},
        {"a.b", "a.b.log"},
        {"100%", "100%25.log"},
        {"tab\there", "tab%09here.log"},
        {"line\nend", "line%0Aend.log"},
        {"Totals", "%54otals.log"},  // the accounting totals file keeps its name
        {"totals", "totals.log"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CLogFile::FileNameOf(c.name), c.fileName) << c.name;
        std::string back;
        EXPECT_TRUE(CLogFile::NameOfFile(c.fileName, back)) << c.fileName;
        EXPECT_EQ(back, c.name);
    }
    std::string name;
    // The extension matches in any case, while the name keeps its own.
    EXPECT_TRUE(CLogFile::NameOfFile("Bob.LOG", name));
    EXPECT_EQ(name, "Bob");
    // A log named "Totals" is stored as "%54otals.log", so the plain file name belongs to no log.
    EXPECT_FALSE(CLogFile::NameOfFile("Totals.log", name));
    EXPECT_FALSE(CLogFile::NameOfFile("notes.txt", name));
    EXPECT_FALSE(CLogFile::NameOfFile("log", name));

    TempRoot root;
    std::filesystem::create_directories(root.Path() + "/Audit");
    CLogFile file(root.Path() + "/Audit", "../../etc/x");
    ASSERT_TRUE(file.OpenForAppend());
    // The escaped name must stay one path component directly below the given folder.
    EXPECT_EQ(std::filesystem::path(file.GetFilePath()).parent_path(), root.Path() + "/Audit");
}

TEST(LogFile, LinesTooLongForARecordAreSkippedToTheirEndAndCounted) {
    TempRoot root;
    const size_t limit = CLogFile::kMaxLineBytes;
    std::string line = "12/14/2026\t10:00:00\tc\tbob\t1\tRequest\t";
    struct Case {
        const char* what;
        std::string body;  // the lines between two short ones
        uint64_t skipped;
        size_t records;
    };
    const Case cases[] = {
        {"a line at the limit", line + std::string(limit - line.size(), 'u') + "\n", 0, 3},
        {"one byte over", line + std::string(limit - line.size() + 1, 'u') + "\n", 1, 2},
        {"many blocks long", std::string(5 * limit + 17, 'x') + "\n", 1, 2},
        {"two in a row", std::string(limit + 1, 'x') + "\n" + std::string(3 * limit, '\t') + "\r\n", 2, 2},
        {"binary", std::string(limit * 2, '\0') + "\n", 1, 2},
    };
    for (const Case& c : cases) {
        {
            // Truncating gives each case a file of its own content under the same name.
            std::ofstream out(root.Path() + "/bob.log", std::ios::binary | std::ios::trunc);
            out << line << "first\n" << c.body << line << "last";  // the last line lacks its newline
        }
        CLogFile reader(root.Path(), "bob");
        ASSERT_TRUE(reader.OpenForRead());
        std::vector<std::string> urls;
        // Field 0 is the text after the event column, here "first", "last" or the long run of "u".
        for (CLogRecord record; reader.ReadRecord(record);)
            urls.push_back(record.GetField(0));
        ASSERT_GE(urls.size(), 2u) << c.what;
        EXPECT_EQ(urls.front(), "first") << c.what;
        // Finding "last" shows that the reader skipped to the end of the long line and resumed at
        // the next one, not in the middle.
        EXPECT_EQ(urls.back(), "last") << c.what;
        EXPECT_EQ(urls.size(), c.records) << c.what;
        EXPECT_EQ(reader.GetSkippedLines(), c.skipped) << c.what;
    }
}

TEST(LogFile, AnOverlongLastLineIsCountedAndAMissingFileIsNotOpened) {
    TempRoot root;
    // No newline follows, so the end of the file ends the skipped line; it still counts once,
    // though no record is returned.
    std::ofstream(root.Path() + "/bob.log") << std::string(CLogFile::kMaxLineBytes * 3, 'x');
    CLogFile reader(root.Path(), "bob");
    ASSERT_TRUE(reader.OpenForRead());
    CLogRecord record;
    EXPECT_FALSE(reader.ReadRecord(record));
    EXPECT_EQ(reader.GetSkippedLines(), 1u);
    CLogFile missing(root.Path(), "nobody");
    EXPECT_FALSE(missing.OpenForRead());
}
