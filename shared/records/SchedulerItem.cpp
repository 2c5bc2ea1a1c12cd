/*
 * Builds scheduled tasks with their default times and carries them to and from an archive. One
 * Serialize serves both directions: the version it writes, or the one it reads, decides which
 * later fields take part, so storing and loading walk the same order. The maintenance variant only
 * changes starting values and stores nothing beyond what its base stores.
 */
#include "shared/records/SchedulerItem.h"

IMPLEMENT_SERIAL(CSchedulerItem, CDVObject, 1)
IMPLEMENT_SERIAL(CSchMaintenanceItem, CSchedulerItem, 1)

namespace {
// Spans are stored as a signed 32-bit count of whole seconds, so the default repeat interval is
// written as 600.
void Archive(CArchive& ar, CTimeSpan& span) {
    if (ar.IsStoring()) {
        ar << static_cast<int32_t>(span.GetTotalSeconds());
        return;
    }
    int32_t seconds;
    ar >> seconds;
    span = CTimeSpan(seconds);
}
}  // namespace

// A task created at 10:00 has its start, next run and end date at 11:00, while its window times
// begin at 10:00.
CSchedulerItem::CSchedulerItem(CTime now)
    : m_nextRepeat(now),
      m_windowEnd(now),
      m_lastStart(now + CTimeSpan(3600)),
      m_nextRun(now + CTimeSpan(3600)),
      m_lastRun(CTime(1971, 1, 1, 0, 0, 0)),
      m_start(now + CTimeSpan(3600)),
      m_endDate(now + CTimeSpan(3600)),
      m_untilTime(now) {}

void CSchedulerItem::Serialize(CArchive& ar) {
    CDVObject::Serialize(ar);
    uint32_t version = m_writeVersion;
    if (ar.IsStoring()) {
        ar << version << m_hasRun << m_depth << m_lastStart << m_nextRun << m_name << m_description
           << m_address << m_enabled << m_deleteWhenFinished << m_schedule << m_start << m_everyNDays
           << m_weekdayMask << m_everyNWeeks << m_weekday << m_byDayNumber << m_dayNumber << m_occurrence
           << m_monthMask << m_endDateSet << m_endDate << m_repeat << m_untilATime << m_untilTime;
    } else {
        ar >> version >> m_hasRun >> m_depth >> m_lastStart >> m_nextRun >> m_name >> m_description >>
            m_address >> m_enabled >> m_deleteWhenFinished >> m_schedule >> m_start >> m_everyNDays >>
            m_weekdayMask >> m_everyNWeeks >> m_weekday >> m_byDayNumber >> m_dayNumber >> m_occurrence >>
            m_monthMask >> m_endDateSet >> m_endDate >> m_repeat >> m_untilATime >> m_untilTime;
        // Set before the versioned fields, so images older than version 6 leave the task pending
        // and newer ones overwrite it below.
        m_oncePending = 1;
    }
    Archive(ar, m_duration);
    Archive(ar, m_repeatEvery);
    // Skips a field younger than the image: version 5 carries everything up to m_lastResultCode
    // but no m_action, which then keeps its present value.
    auto field = [&](uint32_t from, auto& value) {
        if (version < from) return;
        if (ar.IsStoring())
            ar << value;
        else
            ar >> value;
    };
    field(2, m_reserved);
    field(3, m_maintenance);
    field(4, m_lastResultText);
    field(4, m_lastRun);
    field(5, m_lastResultCode);
    field(6, m_oncePending);
    field(7, m_action);
    if (version >= 8) m_selection.Serialize(ar);
}

CSchMaintenanceItem::CSchMaintenanceItem(CTime now) : CSchedulerItem(now) {
    // CSchedulerTasks stores this word and picks the class by it on loading, so it must be 1 here.
    m_maintenance = 1;
    m_action = kClearHttpCache;
    m_schedule = kWeekly;
    // Bit 1 is Monday, matching the start date computed below.
    m_weekdayMask = 2;
    m_name.clear();
    m_start = FirstMondayAfter(now);
}

CTime CSchMaintenanceItem::FirstMondayAfter(CTime now) {
    struct tm day = now.Local();
    // Counting from 1 makes a Monday yield the one a week later: weekday 1 plus 7 leaves 1 modulo
    // 7, while Wednesday, 3, needs 5 days.
    for (int ahead = 1; ahead <= 7; ++ahead) {
        if ((day.tm_wday + ahead) % 7 == 1)
            return CTime(day.tm_year + 1900, day.tm_mon + 1, day.tm_mday + ahead, 2, 0, 0);
    }
    return now;
}
