// The scheduler's list rows and the task editor's rules without a display: row texts and images,
// which controls a task shows, the Task page's checks, the next run the Schedule page writes, the
// Advanced dialog's interval, and the new tasks' defaults.
#include <gtest/gtest.h>

#include "admin/core/AdministrationItems.h"
#include "admin/core/SchedulerListRules.h"
#include "admin/core/SchedulerTaskRules.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/SchedulerItem.h"
#include "tests/shared/ScopedTimeZone.h"

namespace {

using Rules = CSchedulerListRules;

// A task that has run once, with the given result code and time. The fields not set here keep what
// the constructor gives them, so a test that depends on the next run or the address must set it
// itself.
CSchedulerItem RanTask(int32_t code, CTime at) {
    CSchedulerItem task(CTime(2026, 12, 15, 9, 0, 0));
    task.m_name = "news";
    task.m_hasRun = 1;
    task.m_lastRun = at;
    task.m_lastResultCode = code;
    task.m_lastResultText = "done";
    return task;
}

// Each case changes one aspect of the same finished task and checks the text and image of one
// column. The fixed time zone keeps the dates independent of the machine's own zone.
TEST(SchedulerRows, TextsAndImagesOfEachState) {
    ScopedTimeZone zone("UTC");
    const CTime at(2026, 12, 15, 9, 30, 0);
    // Taken from the formatter instead of being spelled out, so the cases check which time a cell
    // shows and not how a date is written.
    const std::string when = at.FormatDateTime(false);
    Rules rules;
    struct Case {
        const char* what;
        CSchedulerItem task;
        int column;
        std::string text;
        int32_t image;
    };
    // Builds a fresh task for each case, so changes don't add up. The last and next run are the
    // same moment, which lets one expected text serve both columns; change runs last and can
    // override either.
    auto edited = [&](auto change) {
        CSchedulerItem task = RanTask(0, at);
        task.m_nextRun = at;
        change(task);
        return task;
    };
    // Result codes 0 and 302 count as success, 199 and 404 as failure, so a nonzero code below 200
    // is no success. Where a status has nothing to show, the text is empty and the image is -1. A
    // last run in 1971 counts as no time, even with m_hasRun set.
    Case cases[] = {
        {"never run", edited([](CSchedulerItem& t) { t.m_hasRun = 0; }), Rules::kLastRun, "Never",
         Rules::kNeverImage},
        {"never run: no status", edited([](CSchedulerItem& t) { t.m_hasRun = 0; }), Rules::kStatus, "", -1},
        {"ran", edited([](CSchedulerItem&) {}), Rules::kLastRun, when, Rules::kTimeImage},
        {"delete when done", edited([](CSchedulerItem& t) { t.m_deleteWhenFinished = 1; }), Rules::kLastRun,
         "Delete When Done", Rules::kDeleteWhenDoneImage},
        {"enabled", edited([](CSchedulerItem&) {}), Rules::kNextRun, when, Rules::kTimeImage},
        {"disabled", edited([](CSchedulerItem& t) { t.m_enabled = 0; }), Rules::kNextRun, "Disabled",
         Rules::kDisabledImage},
        {"never again, enabled", edited([](CSchedulerItem& t) { t.m_nextRun = CTime(2037, 1, 18, 0, 0, 0); }),
         Rules::kNextRun, "Never", Rules::kNeverImage},
        {"never again, disabled", edited([](CSchedulerItem& t) {
             // A next run on this date stands for never again. It is tested before m_enabled, so
             // the disabled task reads Never and not Disabled.
             t.m_nextRun = CTime(2037, 1, 18, 0, 0, 0);
             t.m_enabled = 0;
         }),
         Rules::kNextRun, "Never", Rules::kNeverImage},
        {"result 0", edited([](CSchedulerItem&) {}), Rules::kStatus, when + " - done", Rules::kSuccessImage},
        {"result 302", edited([](CSchedulerItem& t) { t.m_lastResultCode = 302; }), Rules::kStatus,
         when + " - done", Rules::kSuccessImage},
        {"result 404", edited([](CSchedulerItem& t) { t.m_lastResultCode = 404; }), Rules::kStatus,
         when + " - done", Rules::kFailureImage},
        {"result 199", edited([](CSchedulerItem& t) { t.m_lastResultCode = 199; }), Rules::kStatus,
         when + " - done", Rules::kFailureImage},
        {"ran without a time", edited([](CSchedulerItem& t) { t.m_lastRun = CTime(1971, 1, 1, 0, 0, 0); }),
         Rules::kStatus, "", -1},
        {"web address", edited([](CSchedulerItem& t) { t.m_address = "http://example.org/"; }),
         Rules::kUrlOperation, "http://example.org/", CListRules::kFileImage},
        {"maintenance", edited([](CSchedulerItem& t) {
             // With m_maintenance set, the column names the operation in m_action instead of
             // showing the address.
             t.m_maintenance = 1;
             t.m_action = CSchMaintenanceItem::kBuildWWWReports;
         }),
         Rules::kUrlOperation, "Build WWW Reports", Rules::kMaintenanceImage},
        {"unknown operation", edited([](CSchedulerItem& t) {
             // An operation number without a name must give a text rather than fail, and the row
             // keeps the maintenance image.
             t.m_maintenance = 1;
             t.m_action = 11;
         }),
         Rules::kUrlOperation, "Unknown", Rules::kMaintenanceImage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rules.Text(c.task, c.column), c.text);
        EXPECT_EQ(rules.Image(c.task, c.column), c.image);
    }
}

// Compare works as a three-way comparison: negative when the first task comes first, positive when
// it comes last. The test starts with tasks that differ in name only, then changes one field at a
// time, so the order of these steps matters.
TEST(SchedulerRows, OrderByColumnThenName) {
    CSchedulerItem a = RanTask(0, CTime(2026, 12, 15, 9, 0, 0));
    CSchedulerItem b = RanTask(0, CTime(2026, 12, 15, 9, 0, 0));
    a.m_name = "alpha";
    // The capital B matters: by character code Beta would come before alpha, so the loop passes
    // only if case is ignored.
    b.m_name = "Beta";
    a.m_address = b.m_address = "HTTP://same/";
    a.m_nextRun = b.m_nextRun = CTime(2026, 12, 16, 0, 0, 0);
    Rules rules;
    for (int column = 0; column < 5; ++column) {
        SCOPED_TRACE(column);
        EXPECT_LT(rules.Compare(a, b, column), 0);  // equal by the column: by name without case
        EXPECT_GT(rules.Compare(b, a, column), 0);
    }
    // b now ran a day earlier, so a comes after it although its name is first; the last run
    // outranks the name as tie-breaker.
    b.m_lastRun = CTime(2026, 12, 14, 9, 0, 0);
    EXPECT_GT(rules.Compare(a, b, Rules::kNextRun), 0);  // equal next runs: by the last run
    EXPECT_GT(rules.Compare(a, b, Rules::kLastRun), 0);
    // Once the next runs differ they decide alone: a is first with 16 December against 17
    // December, although its last run is later.
    b.m_nextRun = CTime(2026, 12, 17, 0, 0, 0);
    EXPECT_LT(rules.Compare(a, b, Rules::kNextRun), 0);
    a.m_address = "http://zz/";
    EXPECT_GT(rules.Compare(a, b, Rules::kUrlOperation), 0);
}

TEST(TaskEditor, ControlsShownByKindAddressAndOperation) {
    // The trailing underscores keep the expected flags apart from the inputs of the same name. For
    // kind 1 the apply-to control belongs to operations 1, 3, 7 and 8 in this table; kind 2
    // ignores the operation, so 1 doesn't show it there.
    struct Case {
        int32_t kind;
        const char* address;
        int32_t operation;
        bool address_, depth, operation_, applyTo;
    } cases[] = {
        {0, "http://example.org/", -1, true, true, false, false},
        {0, "FTP://example.org/", -1, true, false, false, false},
        {0, "ftp://", -1, true, false, false, false},
        {0, "ftp:/", -1, true, true, false, false},
        {1, "http://", 0, false, false, true, false},
        {1, "http://", 1, false, false, true, true},
        {1, "http://", 2, false, false, true, false},
        {1, "http://", 3, false, false, true, true},
        {1, "http://", 6, false, false, true, false},
        {1, "http://", 7, false, false, true, true},
        {1, "http://", 8, false, false, true, true},
        {1, "http://", 10, false, false, true, false},
        {2, "http://", 1, true, false, false, false},  // another kind: the address alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + c.address + " " + std::to_string(c.operation));
        scheduler::TaskControls shown = scheduler::VisibleControls(c.kind, c.address, c.operation);
        EXPECT_EQ(shown.address, c.address_);
        EXPECT_EQ(shown.depth, c.depth);
        EXPECT_EQ(shown.operation, c.operation_);
        EXPECT_EQ(shown.applyTo, c.applyTo);
    }
}

// The checks run in a fixed order and the first failure is reported: with name and address both
// empty, the name is the one refused. An empty address and one without a full protocol give
// different messages, and http:/ with one slash counts as having none.
TEST(TaskEditor, TaskPageChecks) {
    struct Case {
        int32_t kind;
        const char* name;
        const char* address;
        const char* refusal;  // null: accepted
    } cases[] = {
        {0, "", "http://a/", scheduler::kNameMissing},
        {1, "", "", scheduler::kNameMissing},
        {0, "news", "", scheduler::kAddressMissing},
        {0, "news", "www.example.org", scheduler::kNoProtocol},
        {0, "news", "http:/www.example.org", scheduler::kNoProtocol},
        {0, "news", "https://www.example.org/", nullptr},
        {0, "news", "ftp://files.example.org/", nullptr},
        {1, "clean", "", nullptr},  // a maintenance task has no address to check
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.address);
        std::optional<CRefusal> refusal = scheduler::CheckTask(c.kind, c.name, c.address);
        if (!c.refusal) {
            EXPECT_FALSE(refusal);
            continue;
        }
        // The refusal is dereferenced below, so an accepted bad entry has to stop the test here.
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->text, c.refusal);
        EXPECT_EQ(refusal->style, 0x30u);
    }
    // The table compares the message with its own constant and so can't notice a changed wording;
    // this makes sure the text still shows the user what a protocol looks like.
    EXPECT_NE(std::string(scheduler::kNoProtocol).find("http://"), std::string::npos);
}

// WriteStart compares the new start and type with those the editor opened with. If it rescheduled
// on each save, an edit of the days alone would move the next run from 27 December back to the
// start on 20 December.
TEST(TaskEditor, NextRunOnlyWhenStartOrTypeChanged) {
    const CTime opened(2026, 12, 20, 2, 0, 0);
    const CTime nextRun(2026, 12, 27, 2, 0, 0);
    struct Case {
        const char* what;
        CTime start;
        int32_t type;
        bool rescheduled;
    } cases[] = {
        {"nothing changed (days only)", opened, CSchedulerItem::kDaily, false},
        {"start time changed", opened + CTimeSpan(60), CSchedulerItem::kDaily, true},
        {"type changed", opened, CSchedulerItem::kWeekly, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSchedulerItem task(CTime(2026, 12, 15, 9, 0, 0));
        task.m_nextRun = nextRun;
        // Cleared first, so that a 1 afterwards can only come from WriteStart.
        task.m_oncePending = 0;
        scheduler::WriteStart(task, c.start, c.type, opened, CSchedulerItem::kDaily);
        EXPECT_EQ(task.m_start, c.start);
        EXPECT_EQ(task.m_schedule, c.type);
        // A start moved by 60 seconds gives a next run at 02:01 on 20 December; an untouched start
        // and type leave the 27th in place. The start and type themselves are written in both
        // cases.
        EXPECT_EQ(task.m_nextRun, c.rescheduled ? c.start : nextRun);
        EXPECT_EQ(task.m_oncePending, c.rescheduled ? 1 : 0);
    }
}

// ShowInterval picks hours only if nothing is lost: 7200 seconds become 2 hours, but 5400 stay 90
// minutes. The largest case, 115200000 / 3600, gives 32000 hours.
TEST(TaskEditor, AdvancedIntervalInHoursOnlyForWholeHours) {
    struct Case {
        int64_t seconds;
        int64_t value;
        bool hours;
    } cases[] = {
        {600, 10, false}, {3540, 59, false},
        {3600, 1, true},  {5400, 90, false},  // not 1 hour: OK would store 3600
        {7200, 2, true},  {115200000, 32000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        scheduler::ShownInterval shown = scheduler::ShowInterval(c.seconds);
        EXPECT_EQ(shown.value, c.value);
        EXPECT_EQ(shown.hours, c.hours);
        EXPECT_EQ(scheduler::IntervalSeconds(shown), c.seconds);  // OK stores what it opened with
    }
}

// Both bounds are accepted and spaces around the number are ignored, while trailing letters refuse
// the whole entry instead of being cut off. An empty result means accepted.
TEST(TaskEditor, NumbersInRange) {
    struct Case {
        const char* typed;
        bool accepted;
    } cases[] = {{"1", true}, {" 32000 ", true}, {"0", false}, {"32001", false},
                 {"", false}, {"5x", false},     {"-1", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::optional<CRefusal> refusal = scheduler::CheckNumber(c.typed, 1, 32000);
        EXPECT_EQ(!refusal, c.accepted);
        if (refusal) {
            // The text is built from the bounds passed in and is the same for an empty entry, a
            // non-number and a number out of range.
            EXPECT_EQ(refusal->text, "Please enter an integer between 1 and 32000.");
        }
    }
}

// One task is taken through three states, so the steps build on each other: not run, run without a
// recorded result, and run with a time and a result text.
TEST(TaskEditor, StatusLine) {
    ScopedTimeZone zone("UTC");
    CSchedulerItem task(CTime(2026, 12, 15, 9, 0, 0));
    EXPECT_EQ(scheduler::StatusText(task), "This item has never been run.");
    task.m_hasRun = 1;
    EXPECT_EQ(scheduler::StatusText(task), "No status is available.");
    task.m_lastRun = CTime(2026, 12, 15, 10, 5, 59);
    task.m_lastResultText = "200 OK";
    // The run ended at 10:05:59 but is compared with 10:05:00, so the line must not show seconds.
    EXPECT_EQ(scheduler::StatusText(task), CTime(2026, 12, 15, 10, 5, 0).FormatDateTime(false) + " - 200 OK");
}

// The start is checked in local time: Berlin is an hour ahead of UTC in December, so a start
// worked out as 02:00 UTC would read 03:00 here.
TEST(TaskEditor, NewTasksAndDroppedShortcuts) {
    ScopedTimeZone zone("Europe/Berlin");
    const CTime tuesday(2026, 12, 15, 9, 0, 0);
    auto maintenance = scheduler::NewTask(scheduler::NewKind::kMaintenance, tuesday);
    // The object itself must be of the maintenance class, as setting m_maintenance on a plain item
    // wouldn't be enough. The assertion also catches a null result before it is used.
    ASSERT_NE(dynamic_cast<CSchMaintenanceItem*>(maintenance.get()), nullptr);
    EXPECT_EQ(maintenance->m_name, "Maintenance Task");
    // From Tuesday the 15th the start goes to the following Monday, the 21st, at two in the
    // morning.
    EXPECT_EQ(maintenance->m_start.Format("%Y-%m-%d %H:%M"), "2026-12-21 02:00");
    auto ftp = scheduler::NewTask(scheduler::NewKind::kFtp, tuesday);
    EXPECT_EQ(ftp->m_address, "ftp://");
    EXPECT_EQ(ftp->m_depth, 1);
    EXPECT_EQ(ftp->m_maintenance, 0);
    auto http = scheduler::NewTask(scheduler::NewKind::kHttp, tuesday);
    EXPECT_EQ(http->m_address, "http://");
    EXPECT_EQ(http->m_depth, 3);
    // The name is left empty on purpose of the check: CheckTask refuses an unnamed task, so the
    // user has to enter one before the task page is accepted.
    EXPECT_EQ(http->m_name, "");
}

}  // namespace
