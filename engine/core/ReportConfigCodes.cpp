/*
 * Connects report requests from configuration programs to the engine's report list. Listing,
 * adding, changing and deleting go through a family of callbacks; starting and stopping a build
 * share one handler that differs only in the list operation it calls. The slot is read when a
 * request runs, so a replaced list is picked up, and an empty slot makes the request fail or do
 * nothing.
 */
#include "engine/core/ReportConfigCodes.h"

#include "engine/core/ConfigCodeTable.h"
#include "engine/core/ConfigFamily.h"
#include "engine/core/ConfigListenSocket.h"
#include "engine/reports/Reports.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/WWWReports.h"

namespace {

ConfigFamily ReportFamily(const std::unique_ptr<CReports>& slot) {
    ConfigFamily family;
    family.classes = ReportClasses();
    family.removalClassName = "CReport";
    family.SetCodes({CFG_LIST_REPORTS, CFG_ADD_REPORT, CFG_MODIFY_REPORT, CFG_DELETE_REPORT, CFG_REPORT_ADDED,
                     CFG_REPORT_CHANGED, CFG_REPORT_DELETED});
    family.sendAll = [&slot](const MemberSink& send) {
        CReports* reports = slot.get();
        if (reports) reports->ForEach([&](const CReport& report) { send(report); });
        return reports != nullptr;
    };
    family.add = [&slot](std::unique_ptr<CDVObject> record, bool, const MemberSink& announce) {
        CReports* reports = slot.get();
        if (!reports) return false;
        // Ownership passes to the list here. The cast relies on the record being of one of the
        // family's classes, which must all derive from CReport.
        reports->Add(std::unique_ptr<CReport>(static_cast<CReport*>(record.release())), announce);
        return true;
    };
    family.change = [&slot](const CDVObject& incoming, bool, const MemberSink& announce) {
        CReports* reports = slot.get();
        return reports && reports->Modify(static_cast<const CReport&>(incoming), announce);
    };
    family.stored = [&slot](bool) {
        CReports* reports = slot.get();
        // With no list there is no file error to report, so this counts as stored.
        return !reports || reports->GetLastFileError() == 0;
    };
    family.describe = DescribeBy("report", &CReport::m_name);
    family.remove = [&slot](const CDVObject& incoming, bool) {
        CReports* reports = slot.get();
        // Matched by id alone; the other fields of the incoming record are not looked at.
        return reports && reports->Remove(incoming.GetId());
    };
    return family;
}

// A start or stop request: the report it names, then the list's operation, whose report is
// broadcast as changed when it acted.
void RegisterBuildCode(const std::unique_ptr<CReports>& slot, CConfigCodeTable& codes, int32_t code,
                       bool (CReports::*operation)(const CReport&, const CReports::Announce&)) {
    codes.Register(code, [&slot, operation](const ConfigRequest& request) {
        std::unique_ptr<CDVObject> incoming = request.server.ParseObject(
            request.payload, ReportClasses(), CConfigMessage::Identity::kFromHeader);
        CReports* reports = slot.get();
        // A payload that does not parse, or an empty slot, ends the request with nothing started,
        // stopped or broadcast.
        if (!incoming || !reports) return;
        (reports->*operation)(static_cast<const CReport&>(*incoming), [&](const CReport& stored) {
            request.server.BroadcastObject(stored, CFG_REPORT_CHANGED, '+');
        });
    });
}

}  // namespace

void CReportConfigCodes::Register(const std::unique_ptr<CReports>& slot, CConfigCodeTable& codes) {
    RegisterFamily(codes, ReportFamily(slot));
    RegisterBuildCode(slot, codes, CFG_BUILD_REPORT, &CReports::AssignAndStart);
    RegisterBuildCode(slot, codes, CFG_STOP_REPORT, &CReports::AssignAndCancel);
}
