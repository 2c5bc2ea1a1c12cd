/*
 * Receives the engine's monitoring messages, builds records from them and passes hints to the
 * views. Activity and Current Users accept messages only between Refresh and StopWatching; outside
 * that span a message just empties the list. Performance keeps no records and hands each snapshot
 * straight on, with one flag to hold back polling. The report lists keep their records but hint to
 * a single registered view. CDVMonitor creates all of these as its children on one connection.
 */
#include "admin/core/MonitorItems.h"

#include "admin/core/ItemTypes.h"
#include "admin/core/ServerConnection.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/HttpHeader.h"

namespace {

// In these tables the last value is the code of the item's list request, 0 for Monitor and
// Performance; Performance asks for its figures through its own methods.
const CItemResources kMonitor{
    item_type::kMonitor, "Monitor", 183,
    "Monitors the Brackenfold Engine. Allows you to see current connections, current "
    "activity, and performance values.",
    0};
const CItemResources kActivity{item_type::kActivity, "Activity", 133,
                               "Shows the current or active requests that Brackenfold is fulfilling.",
                               CFG_WATCH_REQUESTS};
const CItemResources kPerformance{
    item_type::kPerformance, "Performance", 134,
    "Identifies how much information has been read and requested from the cache vs. "
    "the amount of information requested from the Internet.  Filtered content "
    "statistics are also displayed.",
    0};
const CItemResources kCurrentUsers{item_type::kCurrentUsers, "Current Users", 273,
                                   "Shows all of the current users within the past 5 minutes.",
                                   CFG_WATCH_CLIENTS};
const CItemResources kSiteReports{
    item_type::kSiteReports, "WWW Site Reports", 247,
    "Provides WWW Reports categorizing information by sites based on user logs.", CFG_LIST_REPORTS};
const CItemResources kUserReports{
    item_type::kUserReports, "WWW User Reports", 249,
    "Provides WWW Reports categorizing information by users based on user logs.", CFG_LIST_REPORTS};

// Stems of class names: the CDVReports constructor adds "User" or "Site", so
// "CReportWWWUserTimePer" becomes "CReportWWWUserTimePerSite". The order here is the order of
// ReportClasses().
constexpr const char* kReportKinds[] = {
    "CReportWWWUserSessionsPer",
    "CReportWWWUserTimePer",
    "CReportWWWUserDataPer",
    "CReportWWWUserBytesClientPer",
    "CReportWWWUserBytesServerPer",
    "CReportWWWUserBytesOutServerPer",
    "CReportWWWUserBytesInClientPer",
    "CReportWWWUserBytesOutClientPer",
    "CReportWWWUserBytesInServerPer",
    "CReportWWWUserBannedAccessPer",
    "CReportWWWUserBypassBannedSitePer",
};

// An active request is named by its own request identifier, not by the message's identity.
void IdentifyRequest(CDVObject& record) {
    auto* header = dynamic_cast<CHttpHeader*>(&record);
    // Has to happen before the hint and before the record is kept, so that views and later
    // removals know the request by the same identity.
    if (header) record.SetId(header->m_connectionId);
}

}  // namespace

CDVActivity::CDVActivity(CServerConnection* connection) : CDVMachineItem(connection, kActivity) {}

void CDVActivity::Refresh() {
    // Set before the request goes out, because OnMessage discards whatever arrives while the flag
    // is off.
    m_watching = true;
    CDVMachineItem::Refresh();
}

void CDVActivity::StopWatching() {
    // The stop code goes out only if watching was on, but the list is emptied either way.
    if (m_watching) SendCode(CFG_UNWATCH_REQUESTS);
    m_watching = false;
    ClearAll();
}

void CDVActivity::Pause(bool pause) {
    SendCode(pause ? CFG_PAUSE_REQUESTS : CFG_RESUME_REQUESTS);
    m_paused = pause;
}

void CDVActivity::FollowRowCount(size_t rows) {
    // The gap between the limits keeps the notices from switching on and off around one count: 75
    // rows pause them, 74 down to 66 change nothing, 65 resumes them. The flag lets each crossing
    // send just one code.
    if (rows > kPauseAbove && !m_paused) Pause(true);
    if (rows <= kResumeAtMost && m_paused) Pause(false);
}

void CDVActivity::OnMessage(const CDVMessage& message) {
    // Notices still under way when watching stopped end up here and must not refill the list.
    if (!m_watching) {
        ClearAll();
        return;
    }
    static const std::vector<std::string> kClasses{"CHttpHeader"};
    switch (message.m_code) {
        case CFG_REQUEST_ADDED: {
            std::unique_ptr<CDVObject> header = CreateRecord(message, kClasses);
            if (!header) return;
            IdentifyRequest(*header);
            // The hint precedes the append because the move leaves this pointer empty; views
            // therefore hear of the record before the list holds it.
            Hint(HINT_REQUEST_ADDED, header.get());
            AppendRecord(std::move(header));
            break;
        }
        case CFG_REQUEST_CHANGED: {
            // The views take the new header; the kept one stays as it was.
            std::unique_ptr<CDVObject> header = CreateRecord(message, kClasses);
            if (!header) return;
            IdentifyRequest(*header);
            Hint(HINT_REQUEST_CHANGED, header.get());
            break;
        }
        case CFG_REQUEST_REMOVED: {
            // The returned pointer keeps the record alive for the hint although the list has let
            // go of it. An unknown identity gives no hint.
            std::shared_ptr<CDVObject> header = RemoveRecord(message.Identity());
            if (!header) return;
            Hint(HINT_REQUEST_REMOVED, header.get());
            break;
        }
        default:
            break;
    }
}

CDVPerformance::CDVPerformance(CServerConnection* connection) : CDVMachineItem(connection, kPerformance) {}

bool CDVPerformance::PollStatistics() {
    // False means either that an answer is still due or that the request could not be sent; in the
    // second case the flag stays off and the next poll tries again.
    if (m_awaiting) return false;
    m_awaiting = SendCode(CFG_GET_STATISTICS);
    return m_awaiting;
}

void CDVPerformance::OnMessage(const CDVMessage& message) {
    if (message.m_code != CFG_STATISTICS) return;
    // Cleared before the record is built, so an answer that yields no record does not block
    // further polls.
    m_awaiting = false;
    std::unique_ptr<CDVObject> snapshot = CreateRecord(message, {"CPerformance"});
    // The snapshot is destroyed when this method ends, so a view must copy what it wants to keep.
    if (snapshot) Hint(HINT_STATISTICS, snapshot.get());
}

void CDVPerformance::FillContextMenu(std::vector<CPopupMenuItem>& menu) const {
    menu.push_back({1039, 0, 0, "&Reset"});
}

CDVCurrentUsers::CDVCurrentUsers(CServerConnection* connection) : CDVMachineItem(connection, kCurrentUsers) {}

void CDVCurrentUsers::Refresh() {
    m_watching = true;
    CDVMachineItem::Refresh();
}

void CDVCurrentUsers::StopWatching() {
    if (m_watching) SendCode(CFG_UNWATCH_CLIENTS);
    m_watching = false;
    ClearAll();
}

void CDVCurrentUsers::OnMessage(const CDVMessage& message) {
    if (!m_watching) {
        ClearAll();
        return;
    }
    // Filled by position: the added, changed and removed codes, then the hints in the same order.
    // A swap would pair a notice with the wrong hint.
    static const RecordCodes kCodes{
        CFG_CLIENT_ADDED,    CFG_CLIENT_CHANGED,  CFG_CLIENT_REMOVED,    HINT_CLIENT_ADDED,
        HINT_CLIENT_CHANGED, HINT_CLIENT_REMOVED, {"CClientConnection"}, true};
    HandleRecordCodes(message, kCodes);
}

CDVReports::CDVReports(CServerConnection* connection, bool perUser)
    : CDVMachineItem(connection, perUser ? kUserReports : kSiteReports) {
    for (const char* kind : kReportKinds)
        m_classes.push_back(std::string(kind) + (perUser ? "User" : "Site"));
}

void CDVReports::Tell(int32_t hint, const CDVObject* record, const CDVMessage* message) {
    // Without a view the hint is dropped, but OnMessage still keeps the list up to date.
    if (!m_view) return;
    CUpdateHint data;
    data.record = record;
    data.message = message;
    data.item = this;
    data.connection = Connection();
    m_view(hint, data);
}

void CDVReports::OnMessage(const CDVMessage& message) {
    switch (message.m_code) {
        case CFG_REPORT_ADDED: {
            std::unique_ptr<CDVObject> report = CreateRecord(message, m_classes);
            if (!report) return;
            Tell(HINT_REPORT_ADDED, report.get(), nullptr);
            AppendRecord(std::move(report));
            break;
        }
        case CFG_REPORT_UPDATED:
        case CFG_REPORT_CHANGED: {
            std::unique_ptr<CDVObject> report = CreateRecord(message, m_classes);
            if (!report) return;
            // Both codes replace the kept report and differ only in the hint. The view is told
            // first, while the list still holds the old version.
            Tell(message.m_code == CFG_REPORT_UPDATED ? HINT_REPORT_UPDATED : HINT_REPORT_CHANGED,
                 report.get(), nullptr);
            UpdateRecord(message.Identity(), *report);
            break;
        }
        case CFG_REPORT_DELETED: {
            // Checked first so that the view never hears of the deletion of a report this list
            // does not hold.
            if (!FindRecord(message.Identity())) return;
            // No record is passed; the view identifies the report by the message, and can still
            // find it because the removal comes after.
            Tell(HINT_REPORT_DELETED, nullptr, &message);
            RemoveRecord(message.Identity());
            break;
        }
        default:
            break;
    }
}

CDVMonitor::CDVMonitor(CServerConnection* connection) : CDVMachineItem(connection, kMonitor) {
    AddChild(std::make_unique<CDVActivity>(connection));
    AddChild(std::make_unique<CDVPerformance>(connection));
    AddChild(std::make_unique<CDVCurrentUsers>(connection));
    AddChild(std::make_unique<CDVReports>(connection, false));
    AddChild(std::make_unique<CDVReports>(connection, true));
}
