/*
 * Pins down the byte image of scheduled tasks and the values new ones start with. A sample task is
 * written in a chosen format version, then either compared byte for byte or loaded into a fresh
 * object whose fields are checked against the version that introduced them. The later tests cover
 * start times worked out from a given moment, and a task list that has to bring back the right
 * class for each task.
 */
#include "shared/records/SchedulerItem.h"

#include <gtest/gtest.h>

#include <string>

#include "shared/records/SchedulerTasks.h"
#include "tests/shared/RecordImage.h"
#include "tests/shared/ScopedTimeZone.h"

namespace {

// `version` picks the format the task is written in, while the fields are filled in alike for each
// version. The values that versions 2 to 8 added differ from the defaults the tests expect, such
// as 0 against 1 for m_oncePending, so a field that was left out can be told from one that was
// loaded.
CSchedulerItem Sample(uint32_t version) {
    CSchedulerItem task(CTime(1000));
    task.m_writeVersion = version;
    task.m_hasRun = 1;
    task.m_depth = 2;
    task.m_name = "N";
    task.m_description = "D";
    task.m_address = "http://a/";
    task.m_schedule = CSchedulerItem::kMonthly;
    task.m_dayNumber = 31;
    task.m_reserved = 9;
    task.m_maintenance = 1;
    task.m_lastResultText = "Completed";
    task.m_lastResultCode = 200;
    task.m_oncePending = 0;
    task.m_action = 2;
    task.m_selection.m_everyone = 0;
    task.m_repeatEvery = CTimeSpan(60);
    return task;
}

TEST(SchedulerItem, VersionEightImageInFieldOrder) {
    // Must come before the task is built: the last run is a local calendar date stored as seconds.
    // At UTC that is 31536000 (80 33 e1 01); in a zone one hour east it would be 31532400.
    ScopedTimeZone zone("UTC0");
    CSchedulerItem task = Sample(8);
    // Identities are part of the image, so the task, its selection and the two name lists get
    // fixed ones, 3 to 6.
    task.SetId(3);
    task.m_selection.SetId(4);
    task.m_selection.m_users.SetId(5);
    task.m_selection.m_groups.SetId(6);
    EXPECT_TRUE(ImageIs(ImageOf(task),
                        "01 00 00 00 03 00 00 00 08 00 00 00 01 00 00 00 02 00 00 00 "
                        // last start, next run (1000 + 3600)
                        "f8 11 00 00 f8 11 00 00 01 4e 01 44 09 68 74 74 70 3a 2f 2f 61 2f "
                        // enabled, delete, schedule, start
                        "01 00 00 00 00 00 00 00 02 00 00 00 f8 11 00 00 "
                        // days, weekday mask, weeks, weekday, by day number, day number, occurrence, months
                        "01 00 00 00 02 00 00 00 01 00 00 00 02 00 00 00 01 00 00 00 1f 00 00 00 "
                        "00 00 00 00 ff 0f 00 00 "
                        // end date set, end date, repeat, until a time, until time, duration, every
                        "00 00 00 00 f8 11 00 00 00 00 00 00 00 00 00 00 e8 03 00 00 10 0e 00 00 "
                        "3c 00 00 00 "
                        // reserved, maintenance, result text, last run, result code, once, action
                        "09 00 00 00 01 00 00 00 09 43 6f 6d 70 6c 65 74 65 64 "
                        // 1971-01-01 00:00 UTC, 200, 0, 2
                        "80 33 e1 01 c8 00 00 00 00 00 00 00 02 00 00 00 "
                        // the selection: nobody but the named users (none) and groups (none)
                        "01 00 00 00 04 00 00 00 02 00 00 00 00 00 00 00 01 00 00 00 05 00 00 00 "
                        "01 00 00 00 00 00 01 00 00 00 06 00 00 00 01 00 00 00 00 00 "
                        "01 00 00 00 01 00 00 00"));
}

TEST(SchedulerItem, OlderVersionsLeaveLaterFieldsAtTheirDefaults) {
    for (uint32_t version = 1; version <= 8; ++version) {
        SCOPED_TRACE(version);
        CSchedulerItem written = Sample(version);
        CSchedulerItem back;
        // `back` starts as a default task, so a field missing from the image has to keep its
        // constructor value: at version 5 the result code loads as 200 while m_action stays -1.
        ASSERT_TRUE(LoadImage(back, ImageOf(written)));
        EXPECT_EQ(back.m_address, "http://a/");
        EXPECT_EQ(back.m_dayNumber, 31);
        EXPECT_EQ(back.m_repeatEvery.GetTotalSeconds(), 60);
        EXPECT_EQ(back.m_reserved, version >= 2 ? 9 : 0);
        EXPECT_EQ(back.m_maintenance, version >= 3 ? 1 : 0);
        EXPECT_EQ(back.m_lastResultText, version >= 4 ? "Completed" : "");
        EXPECT_EQ(back.m_lastResultCode, version >= 5 ? 200 : 0);
        EXPECT_EQ(back.m_oncePending, version >= 6 ? 0 : 1);
        EXPECT_EQ(back.m_action, version >= 7 ? 2 : -1);
        EXPECT_EQ(back.m_selection.m_everyone, version >= 8 ? 0 : 1);
        EXPECT_TRUE(EveryCutIsRefused<CSchedulerItem>(ImageOf(written)));
    }
}

TEST(SchedulerItem, NewTasksHaveTheirDefaults) {
    // Set first because the CTime values below are built from local calendar fields.
    ScopedTimeZone zone("Europe/Berlin");
    CTime now(2026, 12, 14, 9, 30, 0);  // a Monday
    CSchedulerItem plain(now);
    EXPECT_EQ(plain.m_schedule, CSchedulerItem::kOnce);
    EXPECT_EQ(plain.m_start, now + CTimeSpan(3600));
    EXPECT_EQ(plain.m_action, -1);
    EXPECT_EQ(plain.m_address, "http://");
    EXPECT_EQ(plain.m_lastRun.Format("%Y-%m-%d %H:%M:%S"), "1971-01-01 00:00:00");
    struct Case {
        CTime now;
        const char* start;
    } cases[] = {
        {now, "2026-12-21 02:00"},                             // Monday: the next one
        {CTime(2026, 12, 13, 23, 59, 0), "2026-12-14 02:00"},  // Sunday: tomorrow
        {CTime(2026, 12, 15, 0, 30, 0), "2026-12-21 02:00"},   // Tuesday: six days on
        {CTime(2027, 3, 27, 12, 0, 0), "2027-03-29 02:00"},    // across the change to summer time
        {CTime(2028, 2, 28, 12, 0, 0), "2028-03-06 02:00"},    // past 29 February
    };
    // A maintenance task starts at 02:00 on the first Monday after the day of `now`. The hour is
    // wall-clock time: from noon on 27 March 2027 to 02:00 on the 29th is 38 hours by the clock
    // but 37 elapsed, so adding 38 elapsed hours would end at 03:00.
    for (const Case& c : cases) {
        CSchMaintenanceItem task(c.now);
        EXPECT_EQ(task.m_start.Format("%Y-%m-%d %H:%M"), c.start);
        EXPECT_EQ(task.m_schedule, CSchedulerItem::kWeekly);
        // Mask 2 is bit 1, which goes with the Monday start dates above.
        EXPECT_EQ(task.m_weekdayMask, 2);
        EXPECT_EQ(task.m_action, CSchMaintenanceItem::kClearHttpCache);
        EXPECT_EQ(task.m_maintenance, 1);
    }
}

TEST(SchedulerTasks, VersionTwoKeepsEachTaskKindVersionOneHoldsPlainTasks) {
    CSchedulerTasks tasks;
    tasks.m_tasks.push_back(std::make_unique<CSchedulerItem>(Sample(8)));
    tasks.m_tasks.back()->m_maintenance = 0;
    tasks.m_tasks.push_back(std::make_unique<CSchMaintenanceItem>());
    // Differs from the kClearHttpCache that a new maintenance task gets above, so the check after
    // loading shows that the value came from the image.
    tasks.m_tasks.back()->m_action = CSchMaintenanceItem::kBuildWWWReports;
    std::string image = ImageOf(tasks);
    // Version 2, two tasks, then a kind number ahead of the first task's own image: 0 for the
    // plain one.
    EXPECT_EQ(Hex(image.substr(0, 12)), "02 00 00 00 02 00 00 00 00 00 00 00");
    CSchedulerTasks back;
    ASSERT_TRUE(LoadImage(back, image));
    ASSERT_EQ(back.m_tasks.size(), 2u);
    EXPECT_EQ(dynamic_cast<CSchMaintenanceItem*>(back.m_tasks[0].get()), nullptr);
    ASSERT_NE(dynamic_cast<CSchMaintenanceItem*>(back.m_tasks[1].get()), nullptr);
    EXPECT_EQ(back.m_tasks[1]->m_action, CSchMaintenanceItem::kBuildWWWReports);

    tasks.m_writeVersion = 1;
    image = ImageOf(tasks);
    // Version 1 has no kind numbers: the third word is already the first task's image, beginning
    // with the record base's schema 1.
    EXPECT_EQ(Hex(image.substr(0, 12)), "01 00 00 00 02 00 00 00 01 00 00 00");
    // `back` still holds the two tasks of the first load, so a size of 2 also shows that loading
    // replaces the list; appending would give 4.
    ASSERT_TRUE(LoadImage(back, image));
    ASSERT_EQ(back.m_tasks.size(), 2u);
    for (const auto& task : back.m_tasks)
        EXPECT_EQ(dynamic_cast<CSchMaintenanceItem*>(task.get()), nullptr);
    EXPECT_TRUE(EveryCutIsRefused<CSchedulerTasks>(image));
}

}  // namespace
