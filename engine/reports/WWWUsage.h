// The web-usage computations: one user's audit history at a time is added to a report's rows, per
// site (one row per site key) or per user (one row per user), as the report's kind asks.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "engine/reports/AuditGroup.h"
#include "shared/records/LogFile.h"
#include "shared/records/Report.h"

class CWWWUsage {
  public:
    static constexpr const char* kUnknownServer = "Unknown Server";

    // Resets the report's result; the rows are built into it.
    CWWWUsage(CReport& report, WebNames names, const std::atomic<bool>& cancelled);

    // Adds the history of one user read from `file`, opened for reading.
    void AddUser(const std::string& user, CLogFile& file);
    // Orders the rows by the kind's sort value.
    void Finish() { m_report.SortRows(); }

  private:
    // The running state through one user's history.
    struct History {
        std::string previousSite;
        CReportCell* previousRow = nullptr;
        CTime mark;
        CTime lastEnd;
        bool sawSite = false;
    };

    void Count(const AuditGroup& group);
    void AddToSite(const AuditGroup& group, History& history);
    void AddToUser(const AuditGroup& group, History& history, CReportCell& row);
    static void AddUserEvent(const CLogRecord& record, CReportCell& row);
    CReportCell& RowOf(const std::string& label);
    int64_t TimeOut() const { return m_report.m_sessionTimeOut; }

    CReport& m_report;
    WebNames m_names;
    const std::atomic<bool>& m_cancelled;
    std::unordered_map<std::string, CReportCell*> m_rowOf;
};
