/*
 * Compares next-run times, repeat-window ends and end-date checks with expected results written as
 * local clock text. Each test sets a time zone first, because Local turns text into an instant by
 * the zone in force and Show turns an instant back the same way. The next-run test copies one
 * table row at a time into a new task and runs the whole table in both zones, so a row must hold
 * in either.
 */
#include "engine/core/TaskSchedule.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/shared/ScopedTimeZone.h"

namespace {

// The text must carry all five numbers, since the result of the scan is not checked; seconds are
// zero.
CTime Local(const char* text) {
    int y, mo, d, h, mi;
    std::sscanf(text, "%d-%d-%d %d:%d", &y, &mo, &d, &h, &mi);
    return CTime(y, mo, d, h, mi, 0);
}

// The weekday is part of the text, so a row states both the date and the day it falls on.
std::string Show(CTime t) {
    return t.Format("%Y-%m-%d %H:%M %a");
}

// One row serves all schedule kinds: every, mask and day are each copied into two task fields.
struct Case {
    const char* name;
    int schedule;
    // Counted from now, not from the start date: 3 days from 27 February 2028 is 1 March, over the
    // 29th. 0 acts as 1.
    int every;        // days or weeks
    // The lowest bit is Sunday or January: 0x12 is Monday and Thursday, 0x010 is May.
    int mask;         // weekdays or months
    int byDay;        // monthly: 1 by day number
    // Weekday 1 is Sunday. A day number past the month's end runs into the next month: from 15
    // March, day 31 is tried in April and gives 1 May.
    int day;          // day number, or weekday 1-7
    // Counted from 0, so 3 is the fourth; 4 is the last, whether the month has four or five.
    int occurrence;   // monthly by weekday
    const char* now;  // the start's time of day is 09:30
    const char* next;
};

// Every schedule across month ends, 29 February and the changes of daylight saving time, in two
// zones with different change dates.
const Case kCases[] = {
    {"daily", CSchedulerItem::kDaily, 1, 0, 0, 0, 0, "2027-01-31 09:30", "2027-02-01 09:30 Mon"},
    {"every 3 days over February", CSchedulerItem::kDaily, 3, 0, 0, 0, 0, "2028-02-27 10:00",
     "2028-03-01 09:30 Wed"},
    {"every 0 days is every day", CSchedulerItem::kDaily, 0, 0, 0, 0, 0, "2027-01-31 09:30",
     "2027-02-01 09:30 Mon"},
    {"into summer time", CSchedulerItem::kDaily, 1, 0, 0, 0, 0, "2027-03-27 09:30", "2027-03-28 09:30 Sun"},
    {"into winter time", CSchedulerItem::kDaily, 1, 0, 0, 0, 0, "2027-10-30 09:30", "2027-10-31 09:30 Sun"},
    {"US summer time", CSchedulerItem::kDaily, 1, 0, 0, 0, 0, "2027-03-13 09:30", "2027-03-14 09:30 Sun"},
    {"US winter time", CSchedulerItem::kDaily, 1, 0, 0, 0, 0, "2027-11-06 09:30", "2027-11-07 09:30 Sun"},
    {"weekly: later this week", CSchedulerItem::kWeekly, 1, 0x12, 0, 0, 0, "2027-01-26 09:30",
     "2027-01-28 09:30 Thu"},
    {"weekly: first day of a later week", CSchedulerItem::kWeekly, 1, 0x12, 0, 0, 0, "2027-01-29 09:30",
     "2027-02-01 09:30 Mon"},
    {"every 2 weeks", CSchedulerItem::kWeekly, 2, 0x12, 0, 0, 0, "2027-01-29 09:30", "2027-02-08 09:30 Mon"},
    {"every 0 weeks is every week", CSchedulerItem::kWeekly, 0, 0x02, 0, 0, 0, "2027-03-22 09:30",
     "2027-03-29 09:30 Mon"},
    {"no weekday: the Sunday", CSchedulerItem::kWeekly, 1, 0, 0, 0, 0, "2027-01-27 09:30",
     "2027-01-31 09:30 Sun"},
    {"weekly into winter time", CSchedulerItem::kWeekly, 1, 0x01, 0, 0, 0, "2027-10-27 09:30",
     "2027-10-31 09:30 Sun"},
    {"day 31 of a 30-day month", CSchedulerItem::kMonthly, 0, 0xFFF, 1, 31, 0, "2027-03-15 09:30",
     "2027-05-01 09:30 Sat"},
    {"29 February of a leap year", CSchedulerItem::kMonthly, 0, 0x002, 1, 29, 0, "2028-01-10 09:30",
     "2028-02-29 09:30 Tue"},
    {"29 February otherwise", CSchedulerItem::kMonthly, 0, 0x002, 1, 29, 0, "2027-01-10 09:30",
     "2027-03-01 09:30 Mon"},
    {"December to January", CSchedulerItem::kMonthly, 0, 0xFFF, 1, 5, 0, "2026-12-20 09:30",
     "2027-01-05 09:30 Tue"},
    {"first Monday", CSchedulerItem::kMonthly, 0, 0xFFF, 0, 2, 0, "2026-12-20 09:30", "2027-01-04 09:30 Mon"},
    {"second Tuesday", CSchedulerItem::kMonthly, 0, 0xFFF, 0, 3, 1, "2026-12-20 09:30",
     "2027-01-12 09:30 Tue"},
    {"third Friday", CSchedulerItem::kMonthly, 0, 0xFFF, 0, 6, 2, "2026-12-20 09:30", "2027-01-15 09:30 Fri"},
    {"fourth Sunday", CSchedulerItem::kMonthly, 0, 0xFFF, 0, 1, 3, "2026-12-20 09:30",
     "2027-01-24 09:30 Sun"},
    {"last Friday", CSchedulerItem::kMonthly, 0, 0xFFF, 0, 6, 4, "2026-12-20 09:30", "2027-01-29 09:30 Fri"},
    {"last Sunday of March", CSchedulerItem::kMonthly, 0, 0x004, 0, 1, 4, "2027-02-20 09:30",
     "2027-03-28 09:30 Sun"},
    {"only this month: next year", CSchedulerItem::kMonthly, 0, 0x010, 1, 3, 0, "2027-05-10 09:30",
     "2028-05-03 09:30 Wed"},
    {"no month: never", CSchedulerItem::kMonthly, 0, 0, 1, 3, 0, "2027-05-10 09:30", "2037-01-18 00:00 Sun"},
};

TEST(TaskSchedule, NextRunsInTwoZones) {
    for (const char* zone : {"Europe/Berlin", "America/New_York"}) {
        ScopedTimeZone tz(zone);
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(zone) + ": " + c.name);
            CSchedulerItem task(Local(c.now));
            task.m_schedule = c.schedule;
            // Earlier than every row's now, so only its time of day shows in the results.
            task.m_start = Local("2026-01-01 09:30");
            task.m_everyNDays = task.m_everyNWeeks = c.every;
            task.m_weekdayMask = task.m_monthMask = c.mask;
            task.m_byDayNumber = c.byDay;
            task.m_dayNumber = task.m_weekday = c.day;
            task.m_occurrence = c.occurrence;
            std::string why;
            EXPECT_EQ(Show(schedule::NextRun(task, Local(c.now), &why)), c.next);
            // A reason is given only when no run can be found. The row is recognised by its name,
            // so renaming it in the table means changing it here too.
            EXPECT_EQ(why.empty(), std::string(c.name) != "no month: never");
        }
    }
}

TEST(TaskSchedule, RepeatWindows) {
    ScopedTimeZone tz("Europe/Berlin");
    CSchedulerItem task;
    task.m_duration = CTimeSpan(5400);
    // The 90 minutes are elapsed time: the clock jumps from 02:00 to 03:00 on this night, so 01:30
    // leads to 04:00.
    EXPECT_EQ(Show(schedule::WindowEnd(task, Local("2027-03-28 01:30"))), "2027-03-28 04:00 Sun");
    task.m_untilATime = 1;
    // Only the time of day counts, not the 2020 date. It also overrides the duration still set,
    // which would end the window at 11:30.
    task.m_untilTime = Local("2020-06-01 12:00");
    // Measured from now, not from the next repeat.
    EXPECT_EQ(Show(schedule::WindowEnd(task, Local("2027-01-10 10:00"))), "2027-01-10 12:00 Sun");
    // Noon has already passed at 13:00, so the window ends at noon the next day.
    EXPECT_EQ(Show(schedule::WindowEnd(task, Local("2027-01-10 13:00"))), "2027-01-11 12:00 Mon");
}

TEST(TaskSchedule, EndDate) {
    ScopedTimeZone tz("America/New_York");
    CSchedulerItem task;
    task.m_endDate = Local("2027-01-10 08:00");
    // A new task has its end date switched off, so even a later day is not past it.
    EXPECT_FALSE(schedule::IsPastEndDate(task, Local("2027-01-11 09:30")));
    task.m_endDateSet = 1;
    // The end date lasts through its whole day, whatever its time: 08:00 is ignored and the task
    // is past it from the next midnight.
    EXPECT_FALSE(schedule::IsPastEndDate(task, Local("2027-01-10 23:59")));
    EXPECT_TRUE(schedule::IsPastEndDate(task, Local("2027-01-11 00:00")));
}

}  // namespace
