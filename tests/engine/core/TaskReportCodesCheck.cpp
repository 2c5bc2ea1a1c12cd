// Scheduled tasks and reports over the configuration protocol against a running engine, code by
// code: what the asking program and another one are told (code, identity, class and the record carried).
// A task's removal names CSchedulerItem whatever its kind; a run asked for is told when it is taken,
// then when it ran; the report codes take the report kinds and no other report class, not even the
// classes the kinds are computed by.
//
// Usage: TaskReportCodesCheck seed DATAFOLDER writes a reports file that holds, after the default
// reports, one report of each class that is no kind: the file may hold them, no request may name
// them. TaskReportCodesCheck PORT checks the engine that started on it. One line per failed check;
// exits 1 on any.
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shared/records/SafeSave.h"
#include "shared/records/SchedulerItem.h"
#include "shared/records/WWWReports.h"
#include "tests/engine/EngineRecords.h"
#include "tests/engine/core/ConfigProgram.h"
#include "tests/shared/LiveChecks.h"

namespace {

// The report kinds, in the order the engine tries a request against them.
const char* const kKinds[] = {"CReportWWWUserSessionsPerSite",
                              "CReportWWWUserTimePerSite",
                              "CReportWWWUserDataPerSite",
                              "CReportWWWUserBytesClientPerSite",
                              "CReportWWWUserBytesServerPerSite",
                              "CReportWWWUserBytesOutServerPerSite",
                              "CReportWWWUserBytesInClientPerSite",
                              "CReportWWWUserBytesOutClientPerSite",
                              "CReportWWWUserBytesInServerPerSite",
                              "CReportWWWUserBannedAccessPerSite",
                              "CReportWWWUserBypassBannedSitePerSite",
                              "CReportWWWUserSessionsPerUser",
                              "CReportWWWUserTimePerUser",
                              "CReportWWWUserDataPerUser",
                              "CReportWWWUserBytesClientPerUser",
                              "CReportWWWUserBytesServerPerUser",
                              "CReportWWWUserBytesOutServerPerUser",
                              "CReportWWWUserBytesInClientPerUser",
                              "CReportWWWUserBytesOutClientPerUser",
                              "CReportWWWUserBytesInServerPerUser",
                              "CReportWWWUserBannedAccessPerUser",
                              "CReportWWWUserBypassBannedSitePerUser"};

// Report classes that are no kind.
const char* const kNotKinds[] = {"CReport", "CReportWWWUser", "CReportWWWUserUser",
                                 "CReportWWWUserBytesPerSite", "CReportWWWUserBytesPerUser"};

constexpr size_t kDefaultReports = 22;

std::unique_ptr<CReport> NewReport(const std::string& className) {
    const CRuntimeClass* cls = CRuntimeClass::FromName(className);
    std::unique_ptr<CObject> object(cls ? cls->CreateObject() : nullptr);
    auto* report = dynamic_cast<CReport*>(object.get());
    if (report) object.release();
    return std::unique_ptr<CReport>(report);
}

uint32_t IdOf(const std::string& text) {
    size_t blank = text.find(' ');
    return blank == std::string::npos ? 0 : static_cast<uint32_t>(std::stoul(text.substr(blank + 1)));
}

// A report's results, sent while and after it builds, may come at any time: they are passed over.
bool IsResult(const std::string& frame) {
    return frame.starts_with("12 ");
}

std::optional<std::string> NextAnswer(CConfigProgram& program) {
    for (;;) {
        std::optional<std::string> frame = program.Next();
        if (!frame || !IsResult(*frame)) return frame;
    }
}

// What the requests sent so far told the program, results aside.
std::vector<std::string> Told(CConfigProgram& program) {
    std::optional<std::vector<std::string>> told = program.UntilServed();
    Check(told.has_value(), "a request is answered");
    std::vector<std::string> answers;
    for (std::string& frame : told.value_or(std::vector<std::string>{}))
        if (!IsResult(frame)) answers.push_back(std::move(frame));
    return answers;
}

std::string Texts(const std::vector<std::string>& frames) {
    std::string texts;
    for (const std::string& frame : frames)
        texts += "[" + CConfigProgram::TextOf(frame) + "]";
    return texts;
}

// Program b adds the task; both programs are told of it. The added notice, or none.
std::optional<std::string> AddTask(CConfigProgram& a, CConfigProgram& b, CSchedulerItem& task) {
    b.Send(CConfigProgram::ObjectRequest(CFG_ADD_SCHEDULER_ITEM, 0, task));
    std::optional<std::string> added = b.Next();
    std::string text = CConfigProgram::TextOf(added);
    uint32_t id = IdOf(text);
    CheckEqual(text, "15 " + std::to_string(id) + " + " + task.GetRuntimeClass()->m_lpszClassName + " ",
               "a task added");
    Check(id != 0, "a new task has an identity of its own");
    CheckEqual(a.NextText(), text, "every program is told of the new task");
    return added;
}

// A task that never falls due by itself; a run asked for runs it all the same.
template <class Task>
std::unique_ptr<CSchedulerItem> IdleTask(const std::string& name) {
    auto task = std::make_unique<Task>();
    task->m_name = name;
    task->m_enabled = 0;
    task->m_schedule = CSchedulerItem::kOnce;
    task->m_start = CTime::GetCurrentTime() + CTimeSpan(30, 0, 0, 0);
    return task;
}

// Deleting a task of either kind tells every program of the removal of a CSchedulerItem.
void TaskRemovals(CConfigProgram& a, CConfigProgram& b) {
    std::unique_ptr<CSchedulerItem> tasks[] = {IdleTask<CSchedulerItem>("plain"),
                                               IdleTask<CSchMaintenanceItem>("maintenance")};
    for (auto& task : tasks) {
        std::string kind = task->GetRuntimeClass()->m_lpszClassName;
        uint32_t id = IdOf(CConfigProgram::TextOf(AddTask(a, b, *task)));
        b.Send(CConfigProgram::ObjectRequest(CFG_DELETE_SCHEDULER_ITEM, id, *task));
        for (CConfigProgram* program : {&b, &a})
            CheckEqual(program->NextText(), "17 " + std::to_string(id) + " - CSchedulerItem ",
                       "the removal of a " + kind);
        b.Send(CConfigProgram::ObjectRequest(CFG_DELETE_SCHEDULER_ITEM, id, *task));
        for (CConfigProgram* program : {&b, &a})
            Check(Told(*program).empty(), "a " + kind + " deleted again: nothing told");
    }
}

// The task as its run left it: the first of its changed notices, among those told already and those
// to come, that carries a result.
std::unique_ptr<CSchedulerItem> RunResult(CConfigProgram& program, const std::vector<std::string>& told,
                                          uint32_t id) {
    const std::string notice = "16 " + std::to_string(id) + " + ";
    auto result = [&](const std::optional<std::string>& frame) {
        auto task = CConfigProgram::Record<CSchedulerItem>(frame, RUNTIME_CLASS(CSchMaintenanceItem));
        return task && task->m_lastResultCode != 0 ? std::move(task) : nullptr;
    };
    for (const std::string& frame : told)
        if (CConfigProgram::TextOf(frame).starts_with(notice))
            if (auto task = result(frame)) return task;
    for (int i = 0; i < 10; ++i)
        if (auto task = result(program.NextStarting(notice, 3000))) return task;
    return nullptr;
}

// What a run changes in a task, as a notice tells it.
std::string RunFields(const std::string& frame) {
    auto task = CConfigProgram::Record<CSchedulerItem>(frame, RUNTIME_CLASS(CSchMaintenanceItem));
    if (!task) return "(no task)";
    return std::to_string(task->m_hasRun) + " " + std::to_string(task->m_lastStart.GetTime()) + " " +
           std::to_string(task->m_nextRun.GetTime()) + " " + std::to_string(task->m_lastRun.GetTime()) + " " +
           std::to_string(task->m_lastResultCode) + " " + task->m_lastResultText;
}

// A run asked for: both programs are told of the task as it stands when the request is taken, before
// the answer to the asking program's next request; then of the run's result.
void RunNow(CConfigProgram& a, CConfigProgram& b) {
    std::unique_ptr<CSchedulerItem> task = IdleTask<CSchMaintenanceItem>("run now");
    task->m_action = CSchMaintenanceItem::kDeleteServerLogs;
    std::optional<std::string> added = AddTask(a, b, *task);
    uint32_t id = IdOf(CConfigProgram::TextOf(added));

    b.Send(CConfigProgram::ObjectRequest(CFG_RUN_SCHEDULER_ITEM, id + 1000, *task));
    for (CConfigProgram* program : {&b, &a})
        Check(Told(*program).empty(), "a run of an unknown task: nothing told");

    b.Send(CConfigProgram::ObjectRequest(CFG_RUN_SCHEDULER_ITEM, id, *task));
    for (CConfigProgram* program : {&b, &a}) {
        std::vector<std::string> told = Told(*program);
        std::string who = program == &b ? "the asking program" : "another program";
        Check(!told.empty(), who + " is told of the run when it is taken");
        if (told.empty()) continue;
        CheckEqual(CConfigProgram::TextOf(told.front()),
                   "16 " + std::to_string(id) + " + CSchMaintenanceItem ", who + ": the run taken");
        Check(RunFields(told.front()) == RunFields(*added), who + ": the task as stored, before its run");
        std::unique_ptr<CSchedulerItem> ran = RunResult(*program, told, id);
        Check(ran && ran->m_lastResultCode == 200 && ran->m_lastResultText == "Completed",
              who + " is told of the run's result");
    }
    b.Send(CConfigProgram::ObjectRequest(CFG_DELETE_SCHEDULER_ITEM, id, *task));
    for (CConfigProgram* program : {&b, &a})
        CheckEqual(program->NextText(), "17 " + std::to_string(id) + " - CSchedulerItem ",
                   "the run task deleted");
}

// The class an object notice names: "CODE ID + CLASS ".
std::string ClassOf(const std::string& frame) {
    std::string text = CConfigProgram::TextOf(frame);
    size_t plus = text.find(" + ");
    return plus == std::string::npos || !text.ends_with(' ') ? std::string()
                                                             : text.substr(plus + 3, text.size() - plus - 4);
}

// The reports listed, each notice whole; `ids` gets each report's identity by its name.
std::vector<std::string> ListReports(CConfigProgram& program,
                                     std::map<std::string, uint32_t>* ids = nullptr) {
    program.Text(std::to_string(CFG_LIST_REPORTS));
    std::vector<std::string> listed = Told(program);
    for (const std::string& frame : listed) {
        const CRuntimeClass* cls = CRuntimeClass::FromName(ClassOf(frame));
        auto report = cls ? CConfigProgram::Record<CReport>(frame, cls) : nullptr;
        if (ids && report) (*ids)[report->m_name] = report->GetId();
    }
    return listed;
}

// Each code of the reports with each class that is no kind, aimed at a stored report of that class:
// nothing is done and nobody is told.
void NotKinds(CConfigProgram& a, CConfigProgram& b) {
    std::map<std::string, uint32_t> seeded;
    std::vector<std::string> before = ListReports(b, &seeded);
    CheckEqual(std::to_string(before.size()), std::to_string(kDefaultReports + std::size(kNotKinds)),
               "the reports of the file listed");
    for (const char* cls : kNotKinds) {
        uint32_t id = seeded[std::string("seeded ") + cls];
        Check(id != 0, std::string("the file's ") + cls + " is listed");
        std::unique_ptr<CReport> report = NewReport(cls);
        report->m_name = "renamed";
        for (int32_t code :
             {CFG_ADD_REPORT, CFG_MODIFY_REPORT, CFG_BUILD_REPORT, CFG_STOP_REPORT, CFG_DELETE_REPORT}) {
            b.Send(CConfigProgram::ObjectRequest(code, code == CFG_ADD_REPORT ? 0 : id, *report));
            for (CConfigProgram* program : {&b, &a}) {
                std::vector<std::string> told = Told(*program);
                Check(told.empty(),
                      std::string(cls) + " with code " + std::to_string(code) + ": told " + Texts(told));
            }
        }
    }
    Check(ListReports(b) == before, "the reports are listed as before, each with its image");
}

// Each kind through each code: added, changed, built, stopped and deleted, and every program told.
void Kinds(CConfigProgram& a, CConfigProgram& b) {
    for (const char* kind : kKinds) {
        std::unique_ptr<CReport> report = NewReport(kind);
        report->m_name = std::string("added ") + kind;
        b.Send(CConfigProgram::ObjectRequest(CFG_ADD_REPORT, 0, *report));
        std::optional<std::string> added = NextAnswer(b);
        uint32_t id = IdOf(CConfigProgram::TextOf(added));
        std::string ids = std::to_string(id);
        CheckEqual(CConfigProgram::TextOf(added), "33 " + ids + " + " + kind + " ",
                   std::string(kind) + " added");
        CheckEqual(CConfigProgram::TextOf(NextAnswer(a)), CConfigProgram::TextOf(added),
                   std::string(kind) + ": every program told of the new report");

        report->m_name = std::string("changed ") + kind;
        const struct {
            int32_t code;
            std::string told;
        } steps[] = {{CFG_MODIFY_REPORT, "135 " + ids + " + " + kind + " "},
                     {CFG_BUILD_REPORT, "135 " + ids + " + " + kind + " "},
                     {CFG_STOP_REPORT, "135 " + ids + " + " + kind + " "},
                     {CFG_DELETE_REPORT, "136 " + ids + " - CReport "}};
        for (const auto& step : steps) {
            b.Send(CConfigProgram::ObjectRequest(step.code, id, *report));
            for (CConfigProgram* program : {&b, &a}) {
                std::optional<std::string> frame = NextAnswer(*program);
                std::string what = std::string(kind) + " with code " + std::to_string(step.code);
                CheckEqual(CConfigProgram::TextOf(frame), step.told, what);
                if (step.code == CFG_DELETE_REPORT) continue;
                auto told = CConfigProgram::Record<CReport>(frame, CRuntimeClass::FromName(kind));
                Check(told && told->m_name == report->m_name, what + ": the report as changed");
            }
        }
    }
}

int Seed(const std::string& folder) {
    std::vector<std::unique_ptr<CReport>> reports = DefaultWWWReports();
    for (const char* cls : kNotKinds) {
        reports.push_back(NewReport(cls));
        reports.back()->m_name = std::string("seeded ") + cls;
    }
    bool saved = safesave::Save(folder + "/Brackenfold.Reports", [&](CArchive& ar) {
        ar << uint32_t{1};
        ar.WriteObjectArray(reports);
    });
    return saved ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    RegisterEngineRecords();
    if (argc == 3 && std::string(argv[1]) == "seed") return Seed(argv[2]);
    if (argc != 2) {
        std::cerr << "usage: TaskReportCodesCheck seed DATAFOLDER | TaskReportCodesCheck PORT" << std::endl;
        return 2;
    }
    int port = std::stoi(argv[1]);
    CConfigProgram a(port), b(port);
    Check(a.Login("a", "a").starts_with("36 1 + 1 ") && b.Login("b", "b").starts_with("36 1 + 1 "),
          "two programs logged in");
    TaskRemovals(a, b);
    RunNow(a, b);
    NotKinds(a, b);
    Kinds(a, b);
    std::cout << (g_failures ? "task and report codes: failures" : "task and report codes: all checks passed")
              << std::endl;
    return g_failures ? 1 : 0;
}
