// When a scheduled task is next due. Days and weeks are calendar days in local time, so a task at
// 02:00 stays at 02:00 across a change of daylight saving time.
#pragma once

#include <string>

#include "platform/Time.h"
#include "shared/records/SchedulerItem.h"

namespace schedule {

// The run after `now` by the task's schedule (daily, weekly or monthly); `why` says why there is
// none, which is then 2037-01-18.
CTime NextRun(const CSchedulerItem& task, CTime now, std::string* why = nullptr);
// The end of a repeat window opened at `now`.
CTime WindowEnd(const CSchedulerItem& task, CTime now);
// Whether a set end date lies before the day of `now`.
bool IsPastEndDate(const CSchedulerItem& task, CTime now);
// The time that stands for "never": 2037-01-18 00:00:00.
CTime Never();

}  // namespace schedule
