/*
 * Works out run times by calendar arithmetic: a schedule kind picks a year, month and day,
 * possibly past the month's end, and At joins them to the time of day of m_start and leaves the
 * carrying over to CTime. Daily and Weekly look from tomorrow on and Monthly from next month on,
 * so a start time still to come today is not considered.
 */
#include "engine/core/TaskSchedule.h"

#include <algorithm>

namespace schedule {
namespace {

// The local date (year, month 1-12, day, possibly out of range) at the time of day of `clock`.
CTime At(int year, int month, int day, CTime clock) {
    struct tm t = clock.Local();
    return CTime(year, month, day, t.tm_hour, t.tm_min, t.tm_sec);
}

int DaysIn(int year, int month) {
    // Day 0 of the next month is the last day of this one; noon keeps clear of daylight saving
    // changes.
    return CTime(year, month + 1, 0, 12, 0, 0).GetDay();
}

CTime Daily(const CSchedulerItem& task, CTime now) {
    int every = std::max(1, task.m_everyNDays);
    struct tm d = now.Local();
    return At(d.tm_year + 1900, d.tm_mon + 1, d.tm_mday + every, task.m_start);
}

CTime Weekly(const CSchedulerItem& task, CTime now) {
    struct tm d = now.Local();
    int year = d.tm_year + 1900, month = d.tm_mon + 1, day = d.tm_mday, weekday = d.tm_wday;
    for (int later = weekday + 1; later <= 6; ++later)
        if (task.m_weekdayMask & (1 << later)) return At(year, month, day + later - weekday, task.m_start);
    int first = 0;
    while (first < 7 && !(task.m_weekdayMask & (1 << first)))
        ++first;
    if (first == 7) first = 0;  // no day set: the Sunday
    int weeks = std::max(1, task.m_everyNWeeks);
    // On Wednesday the 4th with Monday alone set, every 2 weeks: 4 - 3 + 1 + 14 = the 16th. The
    // interval counts only on leaving the week, as its remaining days were tried above.
    return At(year, month, day - weekday + first + 7 * weeks, task.m_start);
}

// The day of the month that the task names by weekday and occurrence.
int DayByWeekday(const CSchedulerItem& task, int year, int month) {
    int length = DaysIn(year, month);
    int weekdayOfFirst = CTime(year, month, 1, 12, 0, 0).GetDayOfWeek();  // 1 Sunday
    // The % operator keeps the sign, hence the second one. In a month opening on a Wednesday (4),
    // with Monday (2) wanted, -2 becomes 5 and the first is the 6th; the last of 31 days is then
    // the 27th.
    int first = 1 + ((task.m_weekday - weekdayOfFirst) % 7 + 7) % 7;
    if (task.m_occurrence >= CSchedulerItem::kLast) {
        int last = first;
        while (last + 7 <= length)
            last += 7;
        return last;
    }
    return first + 7 * std::max(0, task.m_occurrence);
}

CTime Monthly(const CSchedulerItem& task, CTime now, std::string* why) {
    struct tm d = now.Local();
    int year = d.tm_year + 1900, month = d.tm_mon + 1;
    for (int ahead = 1; ahead <= 12; ++ahead) {
        int m = (month - 1 + ahead) % 12 + 1;
        // From November, ahead = 2 gives month 1 of the next year; ahead = 12 comes back to this
        // month a year on.
        int y = year + (month - 1 + ahead) / 12;
        if (!(task.m_monthMask & (1 << (m - 1)))) continue;
        int day = task.m_byDayNumber ? task.m_dayNumber : DayByWeekday(task, y, m);
        return At(y, m, day, task.m_start);
    }
    if (why) *why = "No month is selected: the task does not run.";
    return Never();
}

}  // namespace

CTime Never() {
    return CTime(2037, 1, 18, 0, 0, 0);
}

CTime NextRun(const CSchedulerItem& task, CTime now, std::string* why) {
    switch (task.m_schedule) {
        case CSchedulerItem::kDaily:
            return Daily(task, now);
        case CSchedulerItem::kWeekly:
            return Weekly(task, now);
        case CSchedulerItem::kMonthly:
            return Monthly(task, now, why);
        default:
            return Never();
    }
}

CTime WindowEnd(const CSchedulerItem& task, CTime now) {
    if (!task.m_untilATime) return now + task.m_duration;
    struct tm until = task.m_untilTime.Local(), at = now.Local();
    int minutes = (until.tm_hour * 60 + until.tm_min) - (at.tm_hour * 60 + at.tm_min);
    // At 23:00 with an end of 01:30, 90 - 1380 = -1290, so the window closes 150 minutes ahead,
    // tomorrow.
    if (minutes < 0) minutes += 1440;
    return now + CTimeSpan(int64_t{minutes} * 60);
}

bool IsPastEndDate(const CSchedulerItem& task, CTime now) {
    if (!task.m_endDateSet) return false;
    struct tm end = task.m_endDate.Local();
    // The end date itself still counts; it is past from the following midnight on.
    return now >= CTime(end.tm_year + 1900, end.tm_mon + 1, end.tm_mday + 1, 0, 0, 0);
}

}  // namespace schedule
