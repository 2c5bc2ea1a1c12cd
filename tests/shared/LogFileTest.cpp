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
    file.Write(Moment(), "192.168.0.7", "bob", 12, kLogRequest, "GET\thttp://example.org/");
    file.Write(Moment(), "", "", 0, kLogServiceStart, "");
    file.Write(Moment(), "10.0.0.1", "", 0, 99, "odd");
    file.Close();
    ASSERT_TRUE(file.OpenForAppend());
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
    file.Write(Moment(), "10.0.0.1\tfake", "bob\r\n01/01/2024", 1, kLogRequest, "a\tb\r\nc");
    file.Close();
    EXPECT_EQ(Slurp(root.Path() + "/x.log"),
              "03/05/2024\t06:07:08\t10.0.0.1 fake\tbob  01/01/2024\t1\tFirst Event\t\n"
              "03/05/2024\t06:07:08\t10.0.0.1 fake\tbob  01/01/2024\t1\tRequest\ta\tb  c\n");
    EXPECT_EQ(CLogFile::LogSafeText("a\tb\rc\nd"), "a b c d");
}

TEST(LogFile, NamesMapToFileNamesInsideTheFolderAndBack) {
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
    EXPECT_TRUE(CLogFile::NameOfFile("Bob.LOG", name));
    EXPECT_EQ(name, "Bob");
    EXPECT_FALSE(CLogFile::NameOfFile("Totals.log", name));
    EXPECT_FALSE(CLogFile::NameOfFile("notes.txt", name));
    EXPECT_FALSE(CLogFile::NameOfFile("log", name));

    TempRoot root;
    std::filesystem::create_directories(root.Path() + "/Audit");
    CLogFile file(root.Path() + "/Audit", "../../etc/x");
    ASSERT_TRUE(file.OpenForAppend());
    EXPECT_EQ(std::filesystem::path(file.GetFilePath()).parent_path(), root.Path() + "/Audit");
}

TEST(LogFile, ReadAllGroupsByNumberAndAFirstEventStartsNewGroups) {
    TempRoot root;
    CLogFile writer(root.Path(), "bob");
    ASSERT_TRUE(writer.OpenForAppend());
    writer.Write(Moment(), "c", "bob", 1, kLogCreated, "");   // First Event 1, Created 1
    writer.Write(Moment(), "c", "bob", 2, kLogCreated, "");   // Created 2
    writer.Write(Moment(), "c", "bob", 1, kLogRequest, "u");  // Request 1
    writer.Close();
    ASSERT_TRUE(writer.OpenForAppend());                      // a new engine run numbers from 1 again
    writer.Write(Moment(), "c", "bob", 1, kLogRequest, "v");  // First Event 1, Request 1
    writer.Close();

    CLogFile reader(root.Path(), "bob");
    ASSERT_TRUE(reader.OpenForRead());
    ASSERT_TRUE(reader.ReadAll());
    std::vector<std::vector<uint32_t>> events;
    for (const auto& list : reader.GetRecordLists()) {
        events.emplace_back();
        for (const CLogRecord* record : list)
            events.back().push_back(record->m_event);
    }
    EXPECT_EQ(events,
              (std::vector<std::vector<uint32_t>>{
                  {kLogFirstEvent, kLogCreated, kLogRequest}, {kLogCreated}, {kLogFirstEvent, kLogRequest}}));
    EXPECT_EQ(reader.GetRecordLists().back().back()->GetField(0), "v");

    CLogFile empty(root.Path(), "nobody");
    EXPECT_FALSE(empty.OpenForRead());
    std::ofstream(root.Path() + "/blank.log");
    CLogFile blank(root.Path(), "blank");
    ASSERT_TRUE(blank.OpenForRead());
    EXPECT_FALSE(blank.ReadAll());
}

TEST(LogFile, ReadAllStopsWhenAsked) {
    TempRoot root;
    CLogFile writer(root.Path(), "bob");
    ASSERT_TRUE(writer.OpenForAppend());
    writer.Write(Moment(), "c", "bob", 1, kLogCreated, "");
    writer.Close();
    CLogFile reader(root.Path(), "bob");
    ASSERT_TRUE(reader.OpenForRead());
    std::atomic<bool> stop{true};
    EXPECT_FALSE(reader.ReadAll(&stop));
}
