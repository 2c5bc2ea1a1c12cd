// A scheduled task: a URL fetched ahead of time to a link depth, or (CSchMaintenanceItem) one of the
// engine's maintenance actions, run daily, weekly, monthly or once, with an optional repeat window.
// The run-state fields are the scheduler's and are not stored.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Time.h"
#include "shared/records/DVObject.h"
#include "shared/records/UsersAndGroups.h"

class CSchedulerItem : public CDVObject {
    DECLARE_SERIAL(CSchedulerItem)
  public:
    static constexpr uint32_t kVersion = 8;
    enum Schedule : int32_t { kDaily = 0, kWeekly = 1, kMonthly = 2, kOnce = 3 };
    enum Occurrence : int32_t { kFirst = 0, kSecond = 1, kThird = 2, kFourth = 3, kLast = 4 };

    CSchedulerItem() : CSchedulerItem(CTime::GetCurrentTime()) {}
    explicit CSchedulerItem(CTime now);
    CSchedulerItem(const CSchedulerItem& source) : CDVObject() { CopyFrom(source); }

    void Serialize(CArchive& ar) override;
    // The version an image is written with; lets a test write an older one.
    uint32_t m_writeVersion = kVersion;

    // Run state (not stored).
    int32_t m_runState = 0;
    CTime m_nextRepeat;
    CTime m_windowEnd;
    int32_t m_windowActive = 0;
    int32_t m_oncePending = 1;
    int32_t m_finished = 0;
    int32_t m_runNow = 0;

    int32_t m_hasRun = 0;
    CTime m_lastStart;
    CTime m_nextRun;
    CUsersAndGroups m_selection{1};
    int32_t m_enabled = 1;
    int32_t m_deleteWhenFinished = 0;
    int32_t m_reserved = 0;
    int32_t m_maintenance = 0;
    std::string m_name;
    std::string m_description;
    std::string m_address = "http://";
    int32_t m_action = -1;
    std::string m_lastResultText;
    CTime m_lastRun;
    int32_t m_lastResultCode = 0;
    int32_t m_schedule = kOnce;
    int32_t m_depth = 3;
    CTime m_start;
    int32_t m_everyNDays = 1;
    int32_t m_everyNWeeks = 1;
    int32_t m_weekdayMask = 2;  // bit 0 Sunday ... bit 6 Saturday
    int32_t m_byDayNumber = 1;
    int32_t m_dayNumber = 1;
    int32_t m_occurrence = kFirst;
    int32_t m_weekday = 2;  // 1 Sunday ... 7 Saturday
    int32_t m_monthMask = 4095;
    int32_t m_endDateSet = 0;
    CTime m_endDate;
    int32_t m_repeat = 0;
    int32_t m_untilATime = 0;
    CTime m_untilTime;
    CTimeSpan m_duration{3600};
    CTimeSpan m_repeatEvery{600};
};

// A task whose run is one of the engine's maintenance actions; by default "Clear HTTP Cache" every
// Monday at 02:00.
class CSchMaintenanceItem : public CSchedulerItem {
    DECLARE_SERIAL(CSchMaintenanceItem)
  public:
    enum Action : int32_t {
        kClearHttpCache = 0,
        kDeleteUserLogs,
        kDeleteServerLogs,
        kForceChangePassword,
        kRestartAllServers,
        kStartAllServers,
        kStopAllServers,
        kResetAccounting,
        kStoreAccountingTotals,
        kDisconnectModem,
        kBuildWWWReports,
    };

    CSchMaintenanceItem() : CSchMaintenanceItem(CTime::GetCurrentTime()) {}
    explicit CSchMaintenanceItem(CTime now);

    // 02:00 local on the first Monday after the day of `now`.
    static CTime FirstMondayAfter(CTime now);
};
