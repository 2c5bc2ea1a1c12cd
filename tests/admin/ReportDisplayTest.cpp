// How the program shows a report's result: each kind's value, text and column title, the list's
// rows with their total, their order, the chart's cells and the address a site row opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "admin/core/ReportDisplay.h"
#include "admin/core/ReportRows.h"
#include "shared/records/WWWReports.h"

namespace {

// Creates a report from its class name through the run-time class lookup, so a table of names can
// drive a test. A name the lookup doesn't know gives null, and the caller must check for that
// before using the report.
std::unique_ptr<CReport> Make(const char* cls) {
    const CRuntimeClass* found = CRuntimeClass::FromName(cls);
    if (!found) return nullptr;
    // The cast is unchecked, so cls has to name CReport or a class derived from it. The unique_ptr
    // takes ownership of the new object.
    return std::unique_ptr<CReport>(static_cast<CReport*>(found->CreateObject()));
}

// Each field of its own size, so a value read from the wrong field shows.
CReportCell Fields() {
    // The sums differ as well: 3000000200 for the two client fields, 34 for the two server fields
    // and 3000000234 for all four. A kind that drops or adds a direction therefore fails on its
    // value, even where the text stays 2,862MB.
    CReportCell cell("site");
    cell.m_sessions = 11;
    // 86400 + 3600 + 60 + 1: one day, hour, minute and second, which must read 25:01:01 with the
    // day carried into the hours.
    cell.m_seconds = 90061;
    cell.m_bytesOutToClient = 3000000000u;  // past 2 GiB
    cell.m_bytesInFromClient = 200;
    cell.m_bytesOutToServer = 30;
    cell.m_bytesInFromServer = 4;
    cell.m_bannedAccesses = 5;
    cell.m_bypasses = 6;
    return cell;
}

// Sets the session count alone, so it suits reports whose value is m_sessions. Cells stay in the
// order of the calls, which the row and chart tests rely on.
void AddCell(CReport& report, const std::string& name, uint32_t sessions) {
    auto cell = std::make_unique<CReportCell>(name);
    cell->m_sessions = sessions;
    report.m_rows.push_back(std::move(cell));
}

}  // namespace

// Puts the same cell into a fresh report of each class and reads it back through CReportDisplay,
// so a difference between two rows comes from the class alone.
TEST(ReportDisplay, EveryKindsValueTextAndTitle) {
    // A new report class needs a row here, as the count check compares sizes. In the large texts
    // 3000000000 / 1048576 is about 2861.02 and is expected as 2,862MB, the next whole number up.
    struct Case {
        const char* cls;
        uint64_t value;
        const char* text;
        const char* title;
    } cases[] = {
        {"CReport", 11, "11", "Count"},
        {"CReportWWWUser", 11, "11", "Count"},
        {"CReportWWWUserUser", 11, "11", "Count"},
        {"CReportWWWUserSessionsPerSite", 11, "11", "Count"},
        {"CReportWWWUserSessionsPerUser", 11, "11", "Count"},
        {"CReportWWWUserBannedAccessPerSite", 5, "5", "Count"},
        {"CReportWWWUserBannedAccessPerUser", 5, "5", "Count"},
        {"CReportWWWUserBypassBannedSitePerSite", 6, "6", "Count"},
        {"CReportWWWUserBypassBannedSitePerUser", 6, "6", "Count"},
        {"CReportWWWUserTimePerSite", 90061, "25:01:01", "Time"},
        {"CReportWWWUserTimePerUser", 90061, "25:01:01", "Time"},
        {"CReportWWWUserBytesPerSite", 11, "11 bytes", "Amount"},
        {"CReportWWWUserBytesPerUser", 11, "11 bytes", "Amount"},
        {"CReportWWWUserBytesOutClientPerSite", 3000000000u, "2,862MB", "Amount"},
        {"CReportWWWUserBytesOutClientPerUser", 3000000000u, "2,862MB", "Amount"},
        {"CReportWWWUserBytesInClientPerSite", 200, "200 bytes", "Amount"},
        {"CReportWWWUserBytesInClientPerUser", 200, "200 bytes", "Amount"},
        {"CReportWWWUserBytesOutServerPerSite", 30, "30 bytes", "Amount"},
        {"CReportWWWUserBytesOutServerPerUser", 30, "30 bytes", "Amount"},
        {"CReportWWWUserBytesInServerPerSite", 4, "4 bytes", "Amount"},
        {"CReportWWWUserBytesInServerPerUser", 4, "4 bytes", "Amount"},
        {"CReportWWWUserBytesClientPerSite", 3000000200u, "2,862MB", "Amount"},
        {"CReportWWWUserBytesClientPerUser", 3000000200u, "2,862MB", "Amount"},
        {"CReportWWWUserBytesServerPerSite", 34, "34 bytes", "Amount"},
        {"CReportWWWUserBytesServerPerUser", 34, "34 bytes", "Amount"},
        {"CReportWWWUserDataPerSite", 3000000234u, "2,862MB", "Amount"},
        {"CReportWWWUserDataPerUser", 3000000234u, "2,862MB", "Amount"},
    };
    // Every class a program may be sent is in the table.
    EXPECT_EQ(std::size(cases), ReportClasses().size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        std::unique_ptr<CReport> report = Make(c.cls);
        // The report is dereferenced next, so a null one has to end the test here; the classes
        // after it are then not tried.
        ASSERT_NE(report, nullptr);
        report->m_rows.push_back(std::make_unique<CReportCell>(Fields()));
        CReportDisplay display(*report);
        // Value takes a cell's index. The report holds one cell, so index 1 is the first past the
        // end and must give 0 instead of reading beyond m_rows.
        EXPECT_EQ(display.Value(0), c.value);
        EXPECT_EQ(display.Value(1), 0u);  // past the cells
        // Format gets the number rather than the cell, so a wrong field fails the value check
        // above and a wrong unit fails here.
        EXPECT_EQ(display.Format(display.Value(0)), c.text);
        EXPECT_STREQ(display.Title(), c.title);
    }
}

// Hours are padded to two digits but not limited to them, and never turn into days. The last case
// is the largest 32-bit count: 1193046 * 3600 = 4294965600, and the 1695 seconds left are 28:15.
TEST(ReportDisplay, Durations) {
    struct Case {
        uint64_t seconds;
        const char* text;
    } cases[] = {{0, "00:00:00"},
                 {59, "00:00:59"},
                 {3600, "01:00:00"},
                 {90061, "25:01:01"},
                 {4294967295u, "1193046:28:15"}};
    for (const Case& c : cases)
        EXPECT_EQ(CReportDisplay::FormatDuration(c.seconds), c.text) << c.seconds;
}

// The 0 of c.example ends the list, so d.example is left out although it has 5 sessions, and the
// total is 50 + 20 = 70, not 75.
TEST(ReportRows, ListStopsAtTheFirstZeroAndEndsWithTotal) {
    CReportWWWUserSessionsPerSite report;
    EXPECT_TRUE(ReportListRows(report).empty());  // no cells: no Total either
    AddCell(report, "a.example", 50);
    AddCell(report, "b.example", 20);
    AddCell(report, "c.example", 0);
    AddCell(report, "d.example", 5);
    std::vector<ReportRow> rows = ReportListRows(report);
    // The size is asserted because the lines below index three rows.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, "a.example");
    EXPECT_EQ(rows[1].name, "b.example");
    EXPECT_EQ(rows[2].name, "Total");
    EXPECT_TRUE(rows[2].total);
    EXPECT_EQ(rows[2].value, 70u);
}

// Two cells at the 32-bit maximum must total 8589934590; a 32-bit sum would wrap to 4294967294.
TEST(ReportRows, TotalPastFourGiBAddsInSixtyFourBits) {
    CReportWWWUserBytesOutClientPerSite report;
    for (const char* name : {"a", "b"}) {
        // AddCell can't be used here, since this kind of report reads m_bytesOutToClient and not
        // the session count.
        auto cell = std::make_unique<CReportCell>(name);
        cell->m_bytesOutToClient = 0xFFFFFFFFu;
        report.m_rows.push_back(std::move(cell));
    }
    EXPECT_EQ(ReportListRows(report).back().value, 2 * uint64_t{0xFFFFFFFFu});
}

TEST(ReportRows, TotalSortsLastBothWays) {
    // Total comes first and has the largest value, so it reaches the end only if its flag outranks
    // both the column and the direction.
    std::vector<ReportRow> base = {
        {"Total", 100, true}, {"beta", 30, false}, {"Alpha", 30, false}, {"gamma", 40, false}};
    // Column 0 sorts by name and column 1 by value, the largest first. Reversing turns the order
    // of equal values too: beta then comes before Alpha, both at 30.
    struct Case {
        int column;
        bool reversed;
        std::vector<std::string> names;
    } cases[] = {
        {0, false, {"Alpha", "beta", "gamma", "Total"}},
        {0, true, {"gamma", "beta", "Alpha", "Total"}},
        {1, false, {"gamma", "Alpha", "beta", "Total"}},  // equal values by name
        {1, true, {"beta", "Alpha", "gamma", "Total"}},
    };
    for (const Case& c : cases) {
        std::vector<ReportRow> rows = base;
        // std::sort needs a strict order, so ReportRowBefore must return false for equal rows in
        // both directions; simply negating its result for the reversed case would break that.
        std::sort(rows.begin(), rows.end(), [&](const ReportRow& a, const ReportRow& b) {
            return ReportRowBefore(a, b, c.column, c.reversed);
        });
        std::vector<std::string> names;
        for (const ReportRow& row : rows)
            names.push_back(row.name);
        EXPECT_EQ(names, c.names) << "column " << c.column << (c.reversed ? " reversed" : "");
    }
}

TEST(ReportRows, ChartCellsGatherTheRestUnderOther) {
    CReportWWWUserSessionsPerSite report;
    // Eight cells with 80 down to 73 sessions, none of them 0, so the cell limit alone decides
    // what is gathered.
    for (int i = 0; i < 8; ++i)
        AddCell(report, "site" + std::to_string(i), 80 - i);
    // Names are kept in full only when there are fewer cells than maxCells. With 8 cells and a
    // limit of 8, the last place still becomes Other, holding just site7's 73; with a limit of 3,
    // Other holds 453.
    struct Case {
        int maxCells;
        std::vector<std::string> labels;
        uint64_t last;
    } cases[] = {
        {3, {"site0", "site1", "Other"}, 78 + 77 + 76 + 75 + 74 + 73},
        {8, {"site0", "site1", "site2", "site3", "site4", "site5", "site6", "Other"}, 73},
        {9, {"site0", "site1", "site2", "site3", "site4", "site5", "site6", "site7"}, 73},
    };
    for (const Case& c : cases) {
        std::vector<ReportChartCell> cells = ReportChartCells(report, c.maxCells);
        std::vector<std::string> labels;
        for (const ReportChartCell& cell : cells)
            labels.push_back(cell.label);
        EXPECT_EQ(labels, c.labels) << c.maxCells;
        EXPECT_EQ(cells.back().value, c.last) << c.maxCells;
        EXPECT_EQ(cells.back().valueText, std::to_string(c.last)) << c.maxCells;
    }
    // The list's rule: nothing from the first 0 on.
    CReportWWWUserSessionsPerSite gap;
    AddCell(gap, "a", 50);
    AddCell(gap, "b", 20);
    AddCell(gap, "c", 0);
    AddCell(gap, "d", 5);
    // A limit of 8 leaves room for all four cells, so the count of 2 comes from the 0 at c and no
    // Other is added for d.
    EXPECT_EQ(ReportChartCells(gap, 8).size(), 2u);
}

// A name is refused whole, never trimmed or escaped, when it holds something that would add a
// port, user, path, query or fragment to the address. Spaces, quotes, line breaks, shell
// characters, a leading hyphen and an empty label are refused too.
TEST(ReportRows, SiteAddressTakesHostNamesOnly) {
    struct Case {
        const char* name;
        const char* address;  // null: refused
    } cases[] = {
        {"example.com", "http://example.com/"},
        {"127.0.0.1", "http://127.0.0.1/"},
        {"localhost", "http://localhost/"},
        {"my-host.co.uk", "http://my-host.co.uk/"},
        {"", nullptr},
        {"Total total", nullptr},
        {"evil.com/path", nullptr},
        {"user@evil.com", nullptr},
        {"evil.com:8080", nullptr},
        {"a.com;rm -rf ~", nullptr},
        {"$(reboot)", nullptr},
        {"-option.com", nullptr},
        {"a..b", nullptr},
        {"a.com?x=1", nullptr},
        {"a.com#frag", nullptr},
        {"\"quoted\".com", nullptr},
        {"a.com\nb", nullptr},
        {"%2e%2e", nullptr},
    };
    for (const Case& c : cases) {
        std::optional<std::string> address = SiteAddress(c.name);
        // Building a std::string from a null pointer is undefined, so refused names need their own
        // branch.
        if (c.address)
            EXPECT_EQ(address, std::string(c.address)) << c.name;
        else
            EXPECT_EQ(address, std::nullopt) << c.name;
    }
    EXPECT_EQ(SiteAddress(std::string(64, 'a') + ".com"), std::nullopt);  // a label past 63
}
