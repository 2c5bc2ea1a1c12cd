/*
 * Holds the task editor's decisions as plain functions over a task or typed values, so they need
 * no window. Two fixed dates serve as markers, one for a task that never runs and one for a run
 * without a status, and they are recognised by exact equality. The checks return a refusal to
 * show, or nothing when the input is accepted.
 */
#include "admin/core/SchedulerTaskRules.h"

#include <QString>

#include "shared/records/SchedulerItem.h"
#include "ui/core/Form.h"

namespace {

constexpr int64_t kHour = 3600;

}  // namespace

const std::vector<std::string>& scheduler::Operations() {
    // A text's position is its operation number, so reordering or inserting entries would change
    // what existing numbers mean.
    static const std::vector<std::string> operations = {
        "Clear HTTP Cache",
        "Delete User Logs",
        "Delete Server Logs",
        "Force users to change password at next login",
        "Restart all Servers",
        "Start all Servers",
        "Stop all Servers",
        "Reset user accounting totals",
        "Store user accounting totals",
        "Disconnect modem",
        "Build WWW Reports",
    };
    return operations;
}

std::string scheduler::OperationText(int32_t operation) {
    // The negative test must come before the cast, which would turn -1 into a huge index.
    if (operation < 0 || static_cast<size_t>(operation) >= Operations().size()) return "Unknown";
    return Operations()[static_cast<size_t>(operation)];
}

std::unique_ptr<CSchedulerItem> scheduler::NewTask(NewKind kind, CTime now) {
    if (kind == NewKind::kMaintenance) {
        // Made as the derived class but returned through a base pointer. The web task below keeps
        // what its constructor sets.
        auto task = std::make_unique<CSchMaintenanceItem>(now);
        task->m_name = kNewMaintenanceName;
        return task;
    }
    auto task = std::make_unique<CSchedulerItem>(now);
    if (kind == NewKind::kFtp) {
        task->m_address = "ftp://";
        // VisibleControls hides the depth field for an ftp address, so the depth is set here.
        task->m_depth = 1;
    }
    return task;
}

CTime scheduler::NeverRuns() {
    return CTime(2037, 1, 18, 0, 0, 0);
}

CTime scheduler::NoStatusTime() {
    return CTime(1971, 1, 1, 0, 0, 0);
}

std::string scheduler::ResultText(const CSchedulerItem& task) {
    // Empty both for a task that has not run and for one without a status; the Scheduler list
    // takes an empty text to mean no result image. StatusText tells the two cases apart.
    if (!task.m_hasRun || task.m_lastRun == NoStatusTime()) return {};
    return task.m_lastRun.FormatDateTime(false) + " - " + task.m_lastResultText;
}

std::string scheduler::StatusText(const CSchedulerItem& task) {
    if (!task.m_hasRun) return "This item has never been run.";
    if (task.m_lastRun == NoStatusTime()) return "No status is available.";
    return ResultText(task);
}

scheduler::TaskControls scheduler::VisibleControls(int32_t kind, const std::string& address,
                                                   int32_t operation) {
    if (kind == 1) {
        // Only these four operations show the "Apply To" controls.
        bool users = operation == CSchMaintenanceItem::kDeleteUserLogs ||
                     operation == CSchMaintenanceItem::kForceChangePassword ||
                     operation == CSchMaintenanceItem::kResetAccounting ||
                     operation == CSchMaintenanceItem::kStoreAccountingTotals;
        return {false, false, true, users};
    }
    bool ftp = QString::fromStdString(address).startsWith("ftp://", Qt::CaseInsensitive);
    return {true, kind == 0 && !ftp, false, false};
}

std::optional<CRefusal> scheduler::CheckTask(int32_t kind, const std::string& name,
                                             const std::string& address) {
    if (name.empty()) return CRefusal{kNameMissing};
    // The name is required for every kind, the address only for a web task.
    if (kind != 0) return std::nullopt;
    if (address.empty()) return CRefusal{kAddressMissing};
    // Looks only for "://", so ftp addresses pass as well as http ones.
    if (address.find("://") == std::string::npos) return CRefusal{kNoProtocol};
    return std::nullopt;
}

std::optional<CRefusal> scheduler::CheckNumber(const std::string& typed, int32_t min, int32_t max) {
    std::optional<int32_t> value = ParseDialogInt(typed);
    // Both limits are allowed. Text that is no number and a number out of range get the same
    // message.
    if (value && *value >= min && *value <= max) return std::nullopt;
    return CRefusal{CForm::RangeText(min, max)};
}

void scheduler::WriteStart(CSchedulerItem& task, CTime start, int32_t type, CTime openedStart,
                           int32_t openedType) {
    task.m_start = start;
    task.m_schedule = type;
    // Confirming the page unchanged must not move the next run back to the start. The opened
    // values are passed in because the task's own were overwritten just above.
    if (start == openedStart && type == openedType) return;
    task.m_nextRun = start;
    task.m_oncePending = 1;
}

scheduler::ShownInterval scheduler::ShowInterval(int64_t seconds) {
    // 7200 s shows as 2 hours and 5400 s as 90 minutes. An interval of 0 fails the first test and
    // shows as 0 minutes, not 0 hours.
    if (seconds >= kHour && seconds % kHour == 0) return {seconds / kHour, true};
    return {seconds / 60, false};
}

// The inverse of ShowInterval for whole minutes: 90 minutes gives 5400 s again.
int64_t scheduler::IntervalSeconds(ShownInterval shown) {
    return shown.value * (shown.hours ? kHour : 60);
}
