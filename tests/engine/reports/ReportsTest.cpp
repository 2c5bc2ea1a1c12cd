/*
 * Drives a file-backed list of reports through loading, changing, building, cancelling and
 * destruction. Tests take a copy of a listed report, alter it and hand it back; for changes,
 * starts and cancels the list finds its own entry by the copy's identity. A build's result arrives
 * only when the fake context serves it, so ServeUntil has to run before rows are looked for. What
 * reached the file is checked by loading a second list from the same path.
 */
#include "engine/reports/Reports.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shared/records/RecordClasses.h"
#include "shared/records/WWWReports.h"
#include "tests/engine/reports/FakeReportsContext.h"
#include "tests/platform/TempRoot.h"

namespace {

class Reports : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterRecordClasses();
        context.users = {"pat"};
    }

    // A definition as the configuration program sends it back: the report's own image.
    static std::unique_ptr<CReport> Incoming(const CReport& report) {
        // CreateObject makes an object of the report's own derived class, so CopyFrom has the same
        // class on both sides. The identity comes along, which lets the list match this copy to
        // its entry later.
        std::unique_ptr<CReport> copy(static_cast<CReport*>(report.GetRuntimeClass()->CreateObject()));
        copy->CopyFrom(report);
        return copy;
    }

    // The list hands out copies for the visit only: this one is kept until the test ends.
    const CReport& At(CReports& reports, size_t index) {
        // The lambda counts through the whole list and keeps the one match. The index must be
        // below the list's count: otherwise nothing is pushed and back() is an older copy, or
        // invalid when none was kept.
        size_t n = 0;
        reports.ForEach([&](const CReport& r) {
            if (n++ == index) seen.push_back(CopyRecord(r));
        });
        return *seen.back();
    }

    // One user's history of `connections` web connections to a handful of sites.
    void WriteBusyAudit(int connections) {
        std::vector<std::string> lines{"08:00:00\t1\tFirst Event\t"};
        // Number 1 follows the First Event and is not counted per site, yet with 100 connections
        // each remainder of n % 50 occurs twice, so s1.test still gets its row from number 51.
        for (int n = 1; n <= connections; ++n) {
            std::string number = std::to_string(n);
            lines.push_back("09:00:00\t" + number + "\tCreated\tHTTP Proxy");
            lines.push_back("09:00:01\t" + number + "\tRequest\thttp://s" + std::to_string(n % 50) +
                            ".test/");
            lines.push_back("09:00:02\t" + number + "\tTraffic\t1\t2\t3\t4\t1");
        }
        context.WriteAudit("pat", lines);
    }

    // The root is declared first because context and path are both initialised from root.Path().
    TempRoot root;
    // Holding the copies by pointer keeps the references returned by At valid when the vector
    // grows.
    std::vector<std::unique_ptr<CReport>> seen;
    FakeReportsContext context{root.Path()};
    std::string path = root.Path() + "/Brackenfold.Reports";
};

TEST_F(Reports, AMissingFileGivesTheDefaultsAndAReportSavedBuildingLoadsIdle) {
    {
        CReports reports(context, path);
        reports.Load();
        ASSERT_EQ(reports.GetCount(), 22u);
        EXPECT_STREQ(At(reports, 0).GetRuntimeClass()->m_lpszClassName, "CReportWWWUserSessionsPerSite");
        auto building = Incoming(At(reports, 3));
        // The saved image says a build is running; the second list has to load it as idle, since
        // it has no such build.
        building->m_building = 1;
        building->m_name = "renamed";
        reports.Add(std::move(building));
    }
    CReports again(context, path);
    again.Load();
    ASSERT_EQ(again.GetCount(), 23u);
    EXPECT_STREQ(At(again, 22).GetRuntimeClass()->m_lpszClassName, "CReportWWWUserBypassBannedSitePerSite");
    EXPECT_EQ(At(again, 22).m_name, "renamed");
    again.ForEach([](const CReport& r) { EXPECT_EQ(r.m_building, 0); });
}

TEST_F(Reports, ABuildHandsItsRowsBackOnTheMainThreadAndRefusesASecondStart) {
    WriteBusyAudit(100);
    CReports reports(context, path);
    reports.Load();
    auto incoming = Incoming(At(reports, 0));
    incoming->m_sessionTimeOut = 1;
    ASSERT_TRUE(reports.AssignAndStart(*incoming));
    // The mark stays at 1 until the result is served, so this holds even if the build has already
    // done its work.
    EXPECT_EQ(At(reports, 0).m_building, 1);
    EXPECT_FALSE(reports.AssignAndStart(*incoming));  // the first build is left alone
    context.ServeUntil([&] { return At(reports, 0).m_building == 0; });
    const CReport& built = At(reports, 0);
    EXPECT_EQ(built.m_sessionTimeOut, 1);
    ASSERT_EQ(built.m_rows.size(), 50u);
    uint32_t id = built.GetId();
    std::vector<std::pair<uint32_t, uint32_t>> expected{{12, id}, {12, id}, {12, id}};
    EXPECT_EQ(context.broadcasts, expected);
    CReports loaded(context, path);
    loaded.Load();
    EXPECT_EQ(At(loaded, 0).m_rows.size(), 50u);  // saved at the end of the build
}

TEST_F(Reports, CancellingAnIdleReportChangesNothing) {
    CReports reports(context, path);
    reports.Load();
    auto incoming = Incoming(At(reports, 1));
    EXPECT_TRUE(reports.AssignAndCancel(*incoming));
    EXPECT_EQ(At(reports, 1).m_building, 0);
    EXPECT_TRUE(context.broadcasts.empty());
    // A fresh report's identity is not in the list, so it gets false, whereas cancelling a listed
    // but idle report above answers true.
    CReportWWWUserDataPerSite stranger;
    EXPECT_FALSE(reports.AssignAndCancel(stranger));
    EXPECT_FALSE(reports.AssignAndStart(stranger));
    EXPECT_FALSE(reports.Modify(stranger));
    EXPECT_FALSE(reports.Remove(stranger.GetId()));
}

TEST_F(Reports, RenamesReachTheSelectionsAndAreBroadcastAndSaved) {
    CReports reports(context, path);
    reports.Load();
    auto selecting = Incoming(At(reports, 2));
    selecting->m_selection.m_everyone = 0;
    selecting->m_selection.m_users.AddGroup("pat");
    selecting->m_selection.m_groups.AddGroup("kids");
    ASSERT_TRUE(reports.Modify(*selecting));
    reports.RenameUser("Pat", "x");  // names are exact
    EXPECT_TRUE(context.broadcasts.empty());
    reports.RenameUser("pat", "patricia");
    reports.RenameGroup("kids", "children");
    uint32_t id = selecting->GetId();
    // One broadcast per rename, carrying the identity of the one report whose selection held the
    // name. The Modify before them sent none.
    EXPECT_EQ(context.broadcasts, (std::vector<std::pair<uint32_t, uint32_t>>{{135, id}, {135, id}}));
    CReports loaded(context, path);
    loaded.Load();
    EXPECT_EQ(At(loaded, 2).m_selection.m_users.GetNames(), std::vector<std::string>{"patricia"});
    EXPECT_EQ(At(loaded, 2).m_selection.m_groups.GetNames(), std::vector<std::string>{"children"});
}

// Changing, deleting and cancelling a report while it builds, and ending the list while builds run:
// the build works on its own copy and the list waits for it, so nothing is touched after it is gone.
TEST_F(Reports, ChangesDeletionsAndTheEndMeetRunningBuildsSafely) {
    WriteBusyAudit(20000);
    for (int round = 0; round < 5; ++round) {
        // Each round loads what the previous one left at the same path. The list is on the heap so
        // that it can be destroyed in the middle of a round.
        auto reports = std::make_unique<CReports>(context, path);
        reports->Load();
        auto first = Incoming(At(*reports, 0));
        auto second = Incoming(At(*reports, 12));
        auto third = Incoming(At(*reports, 5));
        ASSERT_TRUE(reports->AssignAndStart(*first));
        ASSERT_TRUE(reports->AssignAndStart(*second));
        ASSERT_TRUE(reports->AssignAndStart(*third));
        EXPECT_TRUE(reports->Remove(first->GetId()));
        second->m_name = "changed";
        EXPECT_TRUE(reports->Modify(*second));
        // Removing index 0 moved the later reports down by one, so second is now at 11 instead of
        // 12 and third at 4 instead of 5. The change has ended second's build at once, with
        // nothing served in between.
        EXPECT_EQ(At(*reports, 11).m_building, 0);
        std::vector<int32_t> answered;
        EXPECT_TRUE(
            reports->AssignAndCancel(*third, [&](const CReport& r) { answered.push_back(r.m_building); }));
        // The callback must have run before AssignAndCancel returned, because its record is read
        // straight away.
        EXPECT_EQ(answered, std::vector<int32_t>{0}) << "the answer to a cancel shows the build ended";
        // Odd rounds serve first and start one more build, so the list is destroyed soon after a
        // start; even rounds destroy it without having served anything.
        if (round % 2) {
            context.ServeUntil([&] { return At(*reports, 4).m_building == 0; });
            EXPECT_EQ(At(*reports, 11).m_name, "changed");
            EXPECT_TRUE(reports->AssignAndStart(*second));
        }
        reports.reset();  // joins what still runs; its results are dropped when served
        context.ServeUntil([] { return true; });
    }
}

}  // namespace
