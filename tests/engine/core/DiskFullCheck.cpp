// A full disk against a running engine: the scheduler's own thread and a report build save into a
// folder with no room left. Both saves fail; the engine cancels its scheduled requests on its main
// thread and goes on answering the configuration protocol.
//
// Usage: DiskFullCheck CONFIG-PORT FILLER. FILLER is a file on the engine's full-to-be filesystem,
// grown until no byte fits. One line per failed check; exits 1 on any.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "shared/records/SchedulerTasks.h"
#include "shared/records/WWWReports.h"
#include "tests/engine/EngineRecords.h"
#include "tests/engine/core/ConfigProgram.h"
#include "tests/shared/LiveChecks.h"

namespace {

// Writes to `path` until the filesystem has no room; true when it filled up.
bool FillUp(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::vector<char> block(65536, 'x');
    size_t size = block.size();
    for (;;) {
        ssize_t n = write(fd, block.data(), size);
        if (n > 0) continue;
        if (n < 0 && errno == ENOSPC && size > 1) {
            size = 1;  // the last partial blocks too
            continue;
        }
        break;
    }
    bool full = errno == ENOSPC;
    close(fd);
    return full;
}

// A task that frees no space, due in a second and deleted once it ran: the scheduler's own
// thread saves the removal.
std::unique_ptr<CSchedulerItem> AddSelfDeletingTask(CConfigProgram& admin) {
    CSchMaintenanceItem task;
    task.m_name = "runs once";
    task.m_action = CSchMaintenanceItem::kForceChangePassword;  // of nobody
    task.m_schedule = CSchedulerItem::kOnce;
    task.m_deleteWhenFinished = 1;
    task.m_start = CTime::GetCurrentTime() + CTimeSpan(2);
    admin.Send(CConfigProgram::ObjectRequest(CFG_ADD_SCHEDULER_ITEM, 0, task));
    return CConfigProgram::Record<CSchedulerItem>(admin.NextStarting("15 ", 5000),
                                                  RUNTIME_CLASS(CSchMaintenanceItem));
}

// Builds the first listed report; true once a 12 says it is no longer building.
bool BuildFirstReport(CConfigProgram& admin) {
    admin.Text(std::to_string(CFG_LIST_REPORTS));
    auto listed = admin.NextStarting("33 ", 5000);
    std::string text = CConfigProgram::TextOf(listed);
    size_t plus = text.rfind(" + ");
    if (plus == std::string::npos) return false;
    std::string cls = text.substr(plus + 3);
    if (!cls.empty() && cls.back() == ' ') cls.pop_back();
    auto report = CConfigProgram::Record<CReport>(listed, CRuntimeClass::FromName(cls.c_str()));
    if (!report) return false;
    std::string id = std::to_string(report->GetId());
    admin.Send(CConfigProgram::ObjectRequest(CFG_BUILD_REPORT, report->GetId(), *report));
    for (int n = 0; n < 20; ++n) {
        auto state = CConfigProgram::Record<CReport>(admin.NextStarting("12 " + id + " + ", 5000),
                                                     CRuntimeClass::FromName(cls.c_str()));
        if (!state) return false;
        if (!state->m_building) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: DiskFullCheck CONFIG-PORT FILLER" << std::endl;
        return 2;
    }
    RegisterEngineRecords();
    CConfigProgram admin(std::stoi(argv[1]));
    Check(admin.Login("anyone", "anything").starts_with("36 1 + 1 "), "logged in");
    auto task = AddSelfDeletingTask(admin);
    Check(task != nullptr, "task added while there is room");
    Check(FillUp(argv[2]), "the filesystem filled up");
    if (task) {
        auto deleted = admin.NextStarting("17 " + std::to_string(task->GetId()) + " ", 15000);
        Check(deleted.has_value(), "the task ran and was deleted on the full disk");
        // The scheduler restarted by the cancel must not bring the task back from its stale file.
        int again = 0;
        for (const std::string& frame : admin.Drain(4000))
            again += CConfigProgram::TextOf(frame).starts_with("17 ") ? 1 : 0;
        Check(again == 0, "the task was deleted " + std::to_string(again) + " more times");
    }
    Check(BuildFirstReport(admin), "a report builds to its end on the full disk");
    admin.Text(std::to_string(CFG_LIST_SCHEDULER_ITEMS));
    admin.Text(std::to_string(CFG_LIST_REPORTS));
    Check(admin.NextStarting("33 ", 5000).has_value(), "the engine answers on the full disk");
    unlink(argv[2]);
    Check(BuildFirstReport(admin), "a report builds once there is room again");
    std::cout << (g_failures ? "disk full: failures" : "disk full: all checks passed") << std::endl;
    return g_failures ? 1 : 0;
}
