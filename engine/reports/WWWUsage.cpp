/*
 * Sums users' audit groups into sessions, seconds and traffic on report rows. AddUser has
 * CAuditHistory read the file and takes back records and closed groups through two callbacks. In a
 * per-user report the records supply traffic and marks and the groups supply sessions and time; in
 * a per-site report the groups supply both. History carries the open session from group to group,
 * so the sums rely on groups arriving in time order.
 */
#include "engine/reports/WWWUsage.h"

#include <algorithm>

#include "engine/reports/AuditHistory.h"
#include "shared/records/LogEvent.h"

namespace {

// A clock set back makes a difference negative, which as an unsigned count would become an
// enormous duration.
uint64_t NotBelowZero(int64_t seconds) {
    return seconds > 0 ? static_cast<uint64_t>(seconds) : 0;
}

void AddMarks(CReportCell& row, const AuditGroup& group) {
    row.AddTraffic(group.bytes[0], group.bytes[1], group.bytes[2], group.bytes[3]);
    if (group.banned) row.AddBannedAccess();
    if (group.bypass) row.AddBypass();
}

}  // namespace

CWWWUsage::CWWWUsage(CReport& report, WebNames names, const std::atomic<bool>& cancelled)
    : m_report(report), m_names(std::move(names)), m_cancelled(cancelled), m_rowOf(2311) {
    m_report.Reset();
}

CReportCell& CWWWUsage::RowOf(const std::string& label) {
    CReportCell*& row = m_rowOf[label];
    // A new label leaves a null slot, filled here; the report owns the cell through a unique_ptr,
    // so the pointer survives growth of m_rows.
    if (!row) row = m_report.m_rows.emplace_back(std::make_unique<CReportCell>(label)).get();
    return *row;
}

void CWWWUsage::AddUser(const std::string& user, CLogFile& file) {
    History history;
    history.mark = history.lastEnd = CTime(1990, 1, 1, 0, 0, 0);
    CReportCell* userRow = nullptr;
    if (m_report.IsPerUser())
        userRow = m_report.m_rows.emplace_back(std::make_unique<CReportCell>(user)).get();
    bool first = true;
    auto seen = [userRow](const CLogRecord& record) {
        if (userRow) AddUserEvent(record, *userRow);
    };
    auto closed = [&](const AuditGroup& group) {
        // The first group handed over is never counted, whatever it holds, and an ignored one
        // leaves the history untouched.
        bool counted = !first && group.web && !m_report.IsIgnored(group.host, group.site, group.url);
        first = false;
        if (!counted) return;
        Count(group);
        if (userRow)
            AddToUser(group, history, *userRow);
        else
            AddToSite(group, history);
    };
    CAuditHistory(m_names, m_cancelled).Read(file, seen, closed);
    int64_t tail = (history.lastEnd - history.mark).GetTotalSeconds();
    // No later group closes the last session, so its length up to lastEnd plus one time-out is
    // added here: 180 seconds and a time-out of 600 give 780.
    if (history.previousRow) history.previousRow->AddSeconds(NotBelowZero(NotBelowZero(tail) + TimeOut()));
    if (userRow && history.sawSite) userRow->AddSeconds(NotBelowZero(NotBelowZero(tail) + TimeOut()));
}

void CWWWUsage::Count(const AuditGroup& group) {
    m_report.m_firstTime = std::min(m_report.m_firstTime, group.start);
    m_report.m_lastTime = std::max(m_report.m_lastTime, group.end);
}

void CWWWUsage::AddToSite(const AuditGroup& group, History& history) {
    if (group.site.empty()) {
        AddMarks(RowOf(kUnknownServer), group);
        history.lastEnd = group.end;
        return;
    }
    // The mark is the end of the group that opened the session, not of the latest one. With a
    // time-out of 600 and groups of one site ending at 0, 300 and 700, the third opens a new
    // session and 300 + 600 = 900 seconds are credited for the first.
    bool continues = group.site == history.previousSite && history.previousRow &&
                     (group.end - history.mark).GetTotalSeconds() <= TimeOut();
    if (continues) {
        AddMarks(*history.previousRow, group);
        history.lastEnd = group.end;
        return;
    }
    CReportCell& row = RowOf(group.site);
    if (group.site != history.previousSite)
        row.AddSeconds(NotBelowZero((group.end - group.start).GetTotalSeconds()));
    else if (history.lastEnd > history.mark && history.previousRow)
        history.previousRow->AddSeconds(
            NotBelowZero((history.lastEnd - history.mark).GetTotalSeconds() + TimeOut()));
    row.AddSessions(1);
    AddMarks(row, group);
    if (history.previousRow && history.previousRow != &row) {
        // The site being left earns the time until the new one starts, capped at the time-out:
        // with 600 and a mark of 100, a start at 160 gives 60 seconds, one at 2000 gives 600.
        int64_t gap = std::max<int64_t>(0, (group.start - history.mark).GetTotalSeconds());
        history.previousRow->AddSeconds(NotBelowZero(std::min(TimeOut(), gap)));
    }
    history.previousSite = group.site;
    history.mark = group.end;
    history.previousRow = &row;
    history.lastEnd = group.end;
}

void CWWWUsage::AddToUser(const AuditGroup& group, History& history, CReportCell& row) {
    if (group.site.empty()) return;
    bool opens =
        group.site != history.previousSite || (group.end - history.mark).GetTotalSeconds() > TimeOut();
    // Sessions open as in AddToSite, but a visit's own time and the gap before it both land on the
    // one user row.
    if (opens) {
        row.AddSessions(1);
        if (group.site != history.previousSite) {
            row.AddSeconds(NotBelowZero((group.end - group.start).GetTotalSeconds()));
            if (!history.previousSite.empty()) {
                int64_t gap = std::max<int64_t>(0, (group.start - history.mark).GetTotalSeconds());
                row.AddSeconds(NotBelowZero(std::min(TimeOut(), gap)));
            }
        } else if (history.lastEnd > history.mark) {
            row.AddSeconds(NotBelowZero((history.lastEnd - history.mark).GetTotalSeconds() + TimeOut()));
        }
        history.previousSite = group.site;
        history.mark = group.end;
    }
    history.lastEnd = group.end;
    history.sawSite = true;
}

void CWWWUsage::AddUserEvent(const CLogRecord& record, CReportCell& row) {
    if (record.m_event == kLogTraffic) {
        uint64_t bytes[4];
        AuditGroup::TrafficOf(record, bytes);
        row.AddTraffic(bytes[0], bytes[1], bytes[2], bytes[3]);
    } else if (record.m_event == kLogBannedAccess) {
        row.AddBannedAccess();
    } else if (record.m_event == kLogBypassBannedSite) {
        row.AddBypass();
    }
}
