/*
 * Tests the report records: a cell with its counters, the report kinds built on CReport, and the
 * list of default reports. Images are compared with bytes written out as hex, so a change in field
 * order or width shows up, and are then loaded back or cut short to test the reading side. The
 * remaining tests work on reports in memory: sort values and row order, ignored sites, the reset
 * state and the defaults.
 */
#include "shared/records/Report.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/MemFile.h"
#include "shared/records/RecordClasses.h"
#include "shared/records/ReportCell.h"
#include "shared/records/WWWReports.h"
#include "tests/shared/RecordImage.h"
#include "tests/shared/ScopedTimeZone.h"

namespace {

// A cell whose four traffic counts differ, so that two swapped fields would show in the image; the
// time 0x258 also fills two bytes and so shows the byte order.
CReportCell SampleCell() {
    CReportCell cell("example.com");
    cell.m_sessions = 3;
    cell.m_seconds = 0x258;
    cell.AddTraffic(1, 2, 3, 4);
    cell.AddBannedAccess();
    cell.AddBypass();
    cell.AddBypass();
    return cell;
}

// Numbers are four bytes, low byte first: 0x258 seconds is 58 02 00 00. The label goes out as a
// length byte and its characters, 0b for the 11 of "example.com", and the two AddBypass calls give
// the closing 2.
TEST(ReportCell, ImageInFieldOrder) {
    CReportCell cell = SampleCell();
    cell.SetId(5);
    EXPECT_TRUE(ImageIs(ImageOf(cell),
                        "01 00 00 00 05 00 00 00 01 00 00 00 0b 65 78 61 6d 70 6c 65 2e 63 6f 6d "
                        "03 00 00 00 58 02 00 00 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 "
                        "01 00 00 00 02 00 00 00"));
    CReportCell back;
    ASSERT_TRUE(LoadImage(back, ImageOf(cell)));
    EXPECT_EQ(back.m_label, "example.com");
    EXPECT_EQ(back.m_bytesInFromServer, 4u);
    EXPECT_EQ(back.m_bypasses, 2u);
    // Every shorter prefix must raise an archive exception, so a truncated cell is never taken for
    // a complete one.
    EXPECT_TRUE(EveryCutIsRefused<CReportCell>(ImageOf(cell)));
}

// The counters saturate and do not wrap: UINT32_MAX - 1 plus 5 would wrap to 3, and 1 << 40 cut to
// 32 bits would be 0. The later AddTraffic of 1 shows that a full counter stays full.
TEST(ReportCell, CountersStopAtTheirLargestValue) {
    CReportCell cell;
    cell.m_seconds = UINT32_MAX - 1;
    cell.AddSeconds(5);
    cell.AddTraffic(uint64_t{1} << 40, 0, 0, 0);
    cell.AddTraffic(1, 0, 0, 0);
    cell.m_bannedAccesses = UINT32_MAX;
    cell.AddBannedAccess();
    EXPECT_EQ(cell.m_seconds, UINT32_MAX);
    EXPECT_EQ(cell.m_bytesOutToClient, UINT32_MAX);
    EXPECT_EQ(cell.m_bannedAccesses, UINT32_MAX);
}

TEST(Report, ImageOfAKindEndsWithItsSchemaWords) {
    ScopedTimeZone zone("UTC0");
    CReportWWWUserTimePerSite report;
    report.SetId(7);
    report.m_name = "T";
    report.m_sessionTimeOut = 200;
    // The base record, the selection and its two lists each carry an identity of their own; 7 to
    // 10 tell them apart in the image.
    report.m_selection.m_everyone = 0;
    report.m_selection.SetId(8);
    report.m_selection.m_users.SetId(9);
    report.m_selection.m_groups.SetId(10);
    report.m_firstTime = CTime(0x10);
    report.m_lastTime = CTime(0x20);
    // In the image this is a two-byte count of 1, then length 4 and the text. The next two bytes
    // are the row count 0, followed by m_building and the two schema words of this kind.
    report.m_ignoredSites = {"*.ad"};
    report.m_building = 1;
    // class tag of a new class (0xffff, schema, name), then the cell with its own class tag
    EXPECT_TRUE(ImageIs(ImageOf(report),
                        "01 00 00 00 07 00 00 00 01 00 00 00 01 54 c8 00 00 00 "
                        // selection: base, schema 2, everyone 0, no users, no groups, 1, 1
                        "01 00 00 00 08 00 00 00 02 00 00 00 00 00 00 00 "
                        "01 00 00 00 09 00 00 00 01 00 00 00 00 00 "
                        "01 00 00 00 0a 00 00 00 01 00 00 00 00 00 01 00 00 00 01 00 00 00 "
                        "10 00 00 00 20 00 00 00 01 00 04 2a 2e 61 64 00 00 01 00 00 00 "
                        "01 00 00 00 01 00 00 00"));
}

// Every counter holds a different power of two, so a sort value tells which fields went into it:
// 12 is 4 + 8, the client's two directions, 48 is 16 + 32, the server's, and 60 is all four. A
// wrong or doubled field cannot give the same sum.
TEST(Report, EveryKindHasItsTitleSortValueAndSchemaWords) {
    RegisterRecordClasses();
    CReportCell c;
    c.m_sessions = 1;
    c.m_seconds = 2;
    c.m_bytesOutToClient = 4;
    c.m_bytesInFromClient = 8;
    c.m_bytesOutToServer = 16;
    c.m_bytesInFromServer = 32;
    c.m_bannedAccesses = 64;
    c.m_bypasses = 128;
    struct Case {
        const char* cls;
        const char* title;
        uint64_t value;
        // The number of four-byte schema words, each 1, that the kind's image has after the part
        // written by CReport.
        int words;
        bool perUser;
    } cases[] = {
        {"CReportWWWUser", "", 1, 1, false},
        {"CReportWWWUserBytesPerSite", "", 1, 1, false},
        {"CReportWWWUserUser", "", 1, 2, true},
        {"CReportWWWUserBytesPerUser", "", 1, 2, true},
        {"CReportWWWUserSessionsPerSite", "Number of Sessions", 1, 2, false},
        {"CReportWWWUserTimePerSite", "Estimated Time on Site", 2, 2, false},
        {"CReportWWWUserBannedAccessPerSite", "Banned Access Attempts", 64, 2, false},
        {"CReportWWWUserBypassBannedSitePerSite", "# Times Bypassed Banned Site", 128, 2, false},
        {"CReportWWWUserBytesClientPerSite", "Bytes to and from Client", 12, 2, false},
        {"CReportWWWUserBytesServerPerSite", "Bytes to and from Server", 48, 2, false},
        {"CReportWWWUserBytesInClientPerSite", "Bytes In from Client", 8, 2, false},
        {"CReportWWWUserBytesOutClientPerSite", "Bytes Out to Client", 4, 2, false},
        {"CReportWWWUserBytesInServerPerSite", "Bytes In from Server", 32, 2, false},
        {"CReportWWWUserBytesOutServerPerSite", "Bytes Out to Server", 16, 2, false},
        {"CReportWWWUserDataPerSite", "Total Bytes Transferred", 60, 2, false},
        {"CReportWWWUserSessionsPerUser", "Number of Sessions", 1, 3, true},
        {"CReportWWWUserTimePerUser", "Estimated Time on Web Sites", 2, 3, true},
        {"CReportWWWUserBannedAccessPerUser", "Banned Access Attempts", 64, 3, true},
        {"CReportWWWUserBypassBannedSitePerUser", "# Times Bypassed Banned Sites", 128, 3, true},
        {"CReportWWWUserBytesClientPerUser", "Bytes to and from Client", 12, 3, true},
        {"CReportWWWUserBytesServerPerUser", "Bytes to and from Server", 48, 3, true},
        {"CReportWWWUserBytesInClientPerUser", "Bytes In from Client", 8, 3, true},
        {"CReportWWWUserBytesOutClientPerUser", "Bytes Out Client", 4, 3, true},
        {"CReportWWWUserBytesInServerPerUser", "Bytes In from Server", 32, 3, true},
        {"CReportWWWUserBytesOutServerPerUser", "Bytes Out Server", 16, 3, true},
        {"CReportWWWUserDataPerUser", "Total Bytes Transferred", 60, 3, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.cls);
        const CRuntimeClass* cls = CRuntimeClass::FromName(k.cls);
        ASSERT_NE(cls, nullptr);
        // The cast is unchecked, so each name in the table must belong to a class derived from
        // CReport.
        std::unique_ptr<CReport> report(static_cast<CReport*>(cls->CreateObject()));
        EXPECT_EQ(report->m_name, k.title);
        EXPECT_EQ(report->GetSortValue(c), k.value);
        EXPECT_EQ(report->IsPerUser(), k.perUser);
        std::string image = ImageOf(*report);
        std::string words;
        for (int n = 0; n < k.words; ++n)
            words += std::string("\x01\0\0\0", 4);
        ASSERT_GT(image.size(), words.size());
        // Cuts the kind's words off the end: with 3 words the last 12 bytes go. What is left must
        // load as a plain CReport to its last byte, and that report must write an image of the
        // same size.
        std::string baseImage = image.substr(0, image.size() - words.size());
        EXPECT_EQ(Hex(image.substr(baseImage.size())), Hex(words));
        CReport base;
        ASSERT_TRUE(LoadImage(base, baseImage));
        EXPECT_EQ(ImageOf(base).size(), baseImage.size());
        // The full image needs the kind's own class: it reads to the end there, while CReport
        // leaves the words unread.
        std::unique_ptr<CReport> back(static_cast<CReport*>(cls->CreateObject()));
        EXPECT_TRUE(LoadImage(*back, image));
        EXPECT_FALSE(LoadImage(base, image));  // the words are the kind's own
    }
}

TEST(Report, LoadingReplacesTheRowsAndKeepsTheirClass) {
    CReportWWWUserDataPerUser report;
    report.m_rows.push_back(std::make_unique<CReportCell>(SampleCell()));
    report.m_rows.push_back(std::make_unique<CReportCell>("bob"));
    CReportWWWUserDataPerUser back;
    // This row must be gone after loading: two rows are expected, not three, so loading does not
    // append.
    back.m_rows.push_back(std::make_unique<CReportCell>("stale"));
    ASSERT_TRUE(LoadImage(back, ImageOf(report)));
    ASSERT_EQ(back.m_rows.size(), 2u);
    EXPECT_EQ(back.m_rows[0]->m_label, "example.com");
    EXPECT_EQ(back.m_rows[0]->m_bytesInFromServer, 4u);
    EXPECT_EQ(back.m_rows[1]->m_label, "bob");
    // With rows in the image, the cuts also fall inside class tags and cells.
    EXPECT_TRUE(EveryCutIsRefused<CReportWWWUserDataPerUser>(ImageOf(report)));
}

// The sums are a 2, b 8589934590, c 2, d 5 and e 4294967295. The sum of b needs more than 32 bits
// to rank above e, and a stays ahead of c because equal rows must not change places.
TEST(Report, RowsSortLargestFirstAndEqualRowsKeepTheirOrder) {
    CReportWWWUserBytesClientPerSite report;
    struct Row {
        const char* label;
        uint32_t out, in;
    } rows[] = {{"a", 1, 1}, {"b", UINT32_MAX, UINT32_MAX}, {"c", 2, 0}, {"d", 0, 5}, {"e", UINT32_MAX, 0}};
    for (const Row& r : rows) {
        auto cell = std::make_unique<CReportCell>(r.label);
        cell->m_bytesOutToClient = r.out;
        cell->m_bytesInFromClient = r.in;
        report.m_rows.push_back(std::move(cell));
    }
    report.SortRows();
    std::string order;
    for (const auto& row : report.m_rows)
        order += row->m_label;
    EXPECT_EQ(order, "bedac");  // a 32-bit sum would put b last
}

TEST(Report, IgnoredSitesMatchSiteHostOrUrlWithoutCase) {
    CReport report;
    report.m_ignoredSites = {"*.ADS.test", "http://x/*"};
    EXPECT_TRUE(report.IsIgnored("www.ads.test", "ads.test", "http://www.ads.test/"));
    EXPECT_TRUE(report.IsIgnored("x", "x", "http://X/path"));
    EXPECT_FALSE(report.IsIgnored("example.com", "example.com", "http://example.com/ads.test"));
}

TEST(Report, ResetEmptiesTheResult) {
    ScopedTimeZone zone("Europe/Berlin");
    CReportWWWUser report;
    report.m_rows.push_back(std::make_unique<CReportCell>("a"));
    report.m_firstTime = report.m_lastTime = CTime(1000);
    report.Reset();
    EXPECT_TRUE(report.m_rows.empty());
    // After a reset the first time lies after the last, a range that no time falls into. Both are
    // compared as wall-clock times under a zone that is not UTC.
    EXPECT_EQ(report.m_firstTime.Format("%Y-%m-%d %H:%M:%S"), "2037-01-01 00:00:00");
    EXPECT_EQ(report.m_lastTime.Format("%Y-%m-%d %H:%M:%S"), "1980-01-01 00:00:00");
}

// Eleven kinds per site come first, then eleven per user; the names at 0, 10, 11 and 21 fix both
// ends of each half.
TEST(Report, TheDefaultsAreTheTwentyTwoKindsInOrder) {
    auto reports = DefaultWWWReports();
    ASSERT_EQ(reports.size(), 22u);
    EXPECT_STREQ(reports[0]->GetRuntimeClass()->m_lpszClassName, "CReportWWWUserSessionsPerSite");
    EXPECT_STREQ(reports[10]->GetRuntimeClass()->m_lpszClassName, "CReportWWWUserDataPerSite");
    EXPECT_STREQ(reports[11]->GetRuntimeClass()->m_lpszClassName, "CReportWWWUserSessionsPerUser");
    EXPECT_STREQ(reports[21]->GetRuntimeClass()->m_lpszClassName, "CReportWWWUserDataPerUser");
    for (const auto& report : reports) {
        EXPECT_EQ(report->m_sessionTimeOut, 300);
        EXPECT_EQ(report->m_selection.m_everyone, 1);
    }
}

}  // namespace
