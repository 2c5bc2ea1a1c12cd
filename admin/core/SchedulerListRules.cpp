/*
 * Supplies the Scheduler list with the texts, images and order of its task rows. Text and Image
 * test the same conditions in the same order, so a cell's icon matches its words; a change to one
 * needs the same change in the other. Result texts and the special "never" time come from the
 * scheduler functions, which the task editor's rules also use. Compare works on the stored times
 * rather than the shown texts.
 */
#include "admin/core/SchedulerListRules.h"

#include <QString>

#include "admin/core/SchedulerTaskRules.h"
#include "admin/core/UpdateHints.h"
#include "shared/records/SchedulerItem.h"

namespace {

// Unchecked, so each record passed in must really be a CSchedulerItem.
const CSchedulerItem& AsTask(const CDVObject& record) {
    return static_cast<const CSchedulerItem&>(record);
}

bool IsMaintenance(const CSchedulerItem& task) {
    return task.m_maintenance == 1;
}

// A maintenance task has an operation in place of an address; showing and sorting both go through
// here, so the column sorts by what it shows.
std::string UrlOrOperation(const CSchedulerItem& task) {
    return IsMaintenance(task) ? scheduler::OperationText(task.m_action) : task.m_address;
}

int CompareNoCase(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive);
}

int CompareTimes(CTime a, CTime b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

// Accepts 0 and the HTTP success and redirect codes: 200 and 304 count as success, 404 and 500 as
// failure.
bool Succeeded(int32_t code) {
    return code == 0 || (code >= 200 && code <= 399);
}

}  // namespace

const std::vector<ListColumn>& CSchedulerListRules::Columns() const {
    static const std::vector<ListColumn> columns = {{"Name", 180, 3},
                                                    {"URL/Operation", 200, 4},
                                                    {"Next Run Time", 140, 5},
                                                    {"Last Run Time", 130, 6},
                                                    {"Status", 300, 11}};
    return columns;
}

ListHints CSchedulerListRules::Hints() const {
    return {HINT_SCHEDULER_ADDED, HINT_SCHEDULER_DELETED, HINT_SCHEDULER_CHANGED};
}

std::string CSchedulerListRules::Text(const CDVObject& record, int column) const {
    const CSchedulerItem& task = AsTask(record);
    switch (column) {
        case kName:
            return task.m_name;
        case kUrlOperation:
            return UrlOrOperation(task);
        case kNextRun:
            // Tested before the enabled flag, so a disabled task with this time still reads
            // "Never".
            if (task.m_nextRun == scheduler::NeverRuns()) return "Never";
            return task.m_enabled ? task.m_nextRun.FormatDateTime(false) : "Disabled";
        case kLastRun:
            // The stored last-run time means nothing until the task has run, so this is tested
            // first.
            if (!task.m_hasRun) return "Never";
            return task.m_deleteWhenFinished ? "Delete When Done" : task.m_lastRun.FormatDateTime(false);
        case kStatus:
            return scheduler::ResultText(task);
        default:
            return {};
    }
}

int32_t CSchedulerListRules::Image(const CDVObject& record, int column) const {
    const CSchedulerItem& task = AsTask(record);
    switch (column) {
        case kUrlOperation:
            return IsMaintenance(task) ? kMaintenanceImage : kFileImage;
        case kNextRun:
            if (task.m_nextRun == scheduler::NeverRuns()) return kNeverImage;
            return task.m_enabled ? kTimeImage : kDisabledImage;
        case kLastRun:
            if (!task.m_hasRun) return kNeverImage;
            return task.m_deleteWhenFinished ? kDeleteWhenDoneImage : kTimeImage;
        case kStatus:
            // Without this a task that has no result, but a code of 0, would get the success
            // image.
            if (scheduler::ResultText(task).empty()) return -1;
            return Succeeded(task.m_lastResultCode) ? kSuccessImage : kFailureImage;
        default:
            return -1;
    }
}

int CSchedulerListRules::Compare(const CDVObject& a, const CDVObject& b, int column) const {
    const CSchedulerItem& x = AsTask(a);
    const CSchedulerItem& y = AsTask(b);
    int result = 0;
    switch (column) {
        case kUrlOperation:
            result = CompareNoCase(UrlOrOperation(x), UrlOrOperation(y));
            break;
        case kNextRun:
            // A task that never runs holds a date in 2037 and so sorts after earlier dates. A
            // disabled task keeps its place by its stored time.
            result = CompareTimes(x.m_nextRun, y.m_nextRun);
            if (!result) result = CompareTimes(x.m_lastRun, y.m_lastRun);
            break;
        case kLastRun:
        case kStatus:
            // The last-run time is the result's time too.
            result = CompareTimes(x.m_lastRun, y.m_lastRun);
            break;
        default:
            break;
    }
    // Ties are settled by name; the name column itself gets here with result still 0.
    return result ? result : CompareNoCase(x.m_name, y.m_name);
}
