// What the task editor decides without a window: the operations' texts, which controls a task
// shows, the checks of the Task page, the start and next run the Schedule page writes, and the
// repeat interval of the Advanced dialog in minutes or hours.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Time.h"
#include "ui/core/FieldChecks.h"

class CSchedulerItem;

namespace scheduler {

inline constexpr const char* kNameMissing = "Please enter a task name.";
inline constexpr const char* kAddressMissing = "Please enter an address.";
inline constexpr const char* kNoProtocol =
    "Please enter the protocol identifier on your URL.\n"
    "The URL must contain either \"http://\" or \"https://\"\n\n"
    "Example: http://www.example.com/";
inline constexpr const char* kNoMonth = "Please select at least one month.";
inline constexpr const char* kNewMaintenanceName = "Maintenance Task";

// The maintenance operations in the combo's order; "Unknown" for any other value.
const std::vector<std::string>& Operations();
std::string OperationText(int32_t operation);

// A new task as the list's commands make it: a web task, one for "ftp://" with depth 1, or the
// weekly maintenance task named "Maintenance Task".
enum class NewKind { kHttp, kFtp, kMaintenance };
std::unique_ptr<CSchedulerItem> NewTask(NewKind kind, CTime now = CTime::GetCurrentTime());

// The "Never" of the next-run time and the "no status" of the last run.
CTime NeverRuns();
CTime NoStatusTime();
// The result time and text: "date time - text"; empty when the task has no result to show.
std::string ResultText(const CSchedulerItem& task);
// The Task page's status line.
std::string StatusText(const CSchedulerItem& task);

struct TaskControls {
    bool address;    // "&Address:", its edit and "&Import from Favorites..."
    bool depth;      // "De&pth:" and its edit
    bool operation;  // "Maintenance &Operation:" and its combo
    bool applyTo;    // "Apply &To:" and its button
};
// By the task's kind (0 web, 1 maintenance, else only the address), the address typed and the
// operation chosen.
TaskControls VisibleControls(int32_t kind, const std::string& address, int32_t operation);
// The Task page's refusal of a name and, for a web task, of an address.
std::optional<CRefusal> CheckTask(int32_t kind, const std::string& name, const std::string& address);

// A number typed into one of the editor's fields: the class library's range message when it is no
// integer from `min` to `max`.
std::optional<CRefusal> CheckNumber(const std::string& typed, int32_t min, int32_t max);

// The Schedule page's start and type into the task; the next run becomes the start, and the engine
// is asked to plan again, only when the start or the type differs from what the page opened with.
void WriteStart(CSchedulerItem& task, CTime start, int32_t type, CTime openedStart, int32_t openedType);

// The repeat interval as "E&very:" shows it: in hours only for a whole number of hours, else in
// minutes (5400 s is 90 minutes, never 1 hour).
struct ShownInterval {
    int64_t value;
    bool hours;
};
ShownInterval ShowInterval(int64_t seconds);
int64_t IntervalSeconds(ShownInterval shown);

}  // namespace scheduler
