// Reports and scheduled tasks against a running engine: a user's web traffic through the HTTP proxy
// built into per-site and per-user rows over the protocol, and a scheduled maintenance task that
// runs when due and survives a restart of the scheduler.
//
// Usage: ReportsLiveCheck CONFIG-PORT PROXY-PORT ORIGIN-PORT DATA-FOLDER. One line per failed
// check; exits 1 on any.
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/rules/IPMaskList.h"
#include "shared/records/ProxyRuntime.h"
#include "shared/records/RecordClasses.h"
#include "shared/records/SchedulerItem.h"
#include "shared/records/User.h"
#include "shared/records/UserAssume.h"
#include "shared/records/WWWReports.h"
#include "tests/engine/core/ConfigProgram.h"

namespace {

int g_failures = 0;

void Check(bool ok, const std::string& what) {
    if (ok) return;
    std::cout << "FAIL: " << what << std::endl;
    ++g_failures;
}

// What curl moved: the answer's header and body bytes, and the request's bytes.
struct Fetched {
    uint64_t received = 0;
    uint64_t sent = 0;
};

Fetched Curl(int proxyPort, const std::string& url) {
    std::string command =
        "curl -s -o /dev/null -w '%{size_header} %{size_download} %{size_request}' -x http://127.0.0.1:" +
        std::to_string(proxyPort) + " '" + url + "'";
    Fetched fetched;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        unsigned long long header = 0, body = 0, request = 0;
        if (fscanf(pipe, "%llu %llu %llu", &header, &body, &request) == 3) fetched = {header + body, request};
        pclose(pipe);
    }
    Check(fetched.received > 0, "curl fetched " + url);
    return fetched;
}

// The next frame whose text starts with `prefix`, others passed over.
std::optional<std::string> NextStarting(CConfigProgram& program, const std::string& prefix, DWORD timeoutMs) {
    for (DWORD waited = 0; waited < timeoutMs; waited += 100) {
        for (;;) {
            std::optional<std::string> frame = program.Next(100);
            if (!frame) break;
            if (CConfigProgram::TextOf(frame).starts_with(prefix)) return frame;
        }
    }
    return std::nullopt;
}

void AddUser(CConfigProgram& admin) {
    CUser user;
    user.m_userId = "pat";
    user.m_audit = 1;
    for (int32_t& on : user.m_auditSwitches)
        on = 1;
    auto assume = std::make_unique<CUserAssume>();
    assume->m_machine = "127.0.0.1";
    user.m_assumes.push_back(std::move(assume));
    admin.Send(CConfigProgram::ObjectRequest(CFG_ADD_USER, 0, user));
    Check(NextStarting(admin, "99 ", 3000).has_value(), "user added");
}

std::unique_ptr<CReport> ListedReport(CConfigProgram& admin, const char* cls) {
    admin.Text("136");
    std::optional<std::string> frame = NextStarting(admin, std::string("33 "), 3000);
    for (; frame; frame = admin.Next(500)) {
        if (CConfigProgram::TextOf(frame).ends_with(std::string(" + ") + cls + " "))
            return CConfigProgram::Record<CReport>(frame, CRuntimeClass::FromName(cls));
    }
    return nullptr;
}

// Starts the build of a listed report and waits for the 12 that brings its rows.
std::unique_ptr<CReport> Build(CConfigProgram& admin, const char* cls) {
    std::unique_ptr<CReport> report = ListedReport(admin, cls);
    Check(report != nullptr, std::string("listed: ") + cls);
    if (!report) return nullptr;
    uint32_t id = report->GetId();
    admin.Send(CConfigProgram::ObjectRequest(CFG_BUILD_REPORT, id, *report));
    Check(NextStarting(admin, "135 " + std::to_string(id) + " + ", 3000).has_value(), "135 answers 140");
    for (int n = 0; n < 50; ++n) {
        auto frame = NextStarting(admin, "12 " + std::to_string(id) + " + ", 5000);
        auto state = CConfigProgram::Record<CReport>(frame, CRuntimeClass::FromName(cls));
        if (!state) break;
        if (!state->m_building && !state->m_rows.empty()) return state;
    }
    Check(false, std::string("the build of ") + cls + " ends with rows");
    return nullptr;
}

std::string Row(const CReportCell& r) {
    return r.m_label + " " + std::to_string(r.m_sessions) + " " + std::to_string(r.m_bytesOutToClient) + " " +
           std::to_string(r.m_bytesInFromClient);
}

void WebReports(CConfigProgram& admin, int proxyPort, int originPort) {
    std::string origin = std::to_string(originPort);
    Curl(proxyPort, "http://127.0.0.1:" + origin + "/cache/page.html");  // the history's first: not counted
    Fetched a = Curl(proxyPort, "http://127.0.0.1:" + origin + "/nocache/page.html");
    Fetched b = Curl(proxyPort, "http://localhost:" + origin + "/nocache/page.html?x=1");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the connections' last events

    auto perSite = Build(admin, "CReportWWWUserDataPerSite");
    if (perSite) {
        std::vector<std::string> rows;
        for (const auto& row : perSite->m_rows)
            rows.push_back(Row(*row));
        std::vector<std::string> expected{
            "127.0.0.1 1 " + std::to_string(a.received) + " " + std::to_string(a.sent),
            "localhost 1 " + std::to_string(b.received) + " " + std::to_string(b.sent)};
        if (b.received + b.sent > a.received + a.sent) std::swap(expected[0], expected[1]);
        for (const std::string& row : rows)
            std::cout << "per-site row (site sessions out-to-client in-from-client): " << row << std::endl;
        Check(rows == expected, "per-site rows: got [" + (rows.empty() ? "" : rows[0]) + " | " +
                                    (rows.size() > 1 ? rows[1] : "") + "], expected [" + expected[0] + " | " +
                                    expected[1] + "]");
    }
    auto perUser = Build(admin, "CReportWWWUserDataPerUser");
    if (perUser) {
        Check(perUser->m_rows.size() == 1 && perUser->m_rows[0]->m_label == "pat", "one row for pat");
        if (!perUser->m_rows.empty())
            Check(perUser->m_rows[0]->m_sessions == 2,
                  "pat's sessions: " + std::to_string(perUser->m_rows[0]->m_sessions));
    }
}

void ScheduledTask(CConfigProgram& admin, const std::string& dataFolder) {
    std::string logs = dataFolder + "/Logs";
    bool hadLogs = std::filesystem::exists(logs) && !std::filesystem::is_empty(logs);
    Check(hadLogs, "the proxy wrote server logs");
    CSchMaintenanceItem task;
    task.m_name = "clean logs";
    task.m_action = CSchMaintenanceItem::kDeleteServerLogs;
    task.m_schedule = CSchedulerItem::kOnce;
    task.m_start = CTime::GetCurrentTime() + CTimeSpan(2);
    admin.Send(CConfigProgram::ObjectRequest(CFG_ADD_SCHEDULER_ITEM, 0, task));
    auto added = NextStarting(admin, "15 ", 3000);
    Check(added.has_value(), "task added");
    auto done = NextStarting(admin, "16 ", 8000);
    auto ran = CConfigProgram::Record<CSchedulerItem>(done, RUNTIME_CLASS(CSchMaintenanceItem));
    Check(ran && ran->m_lastResultText == "Completed" && ran->m_lastResultCode == 200,
          "the task reports Completed 200");
    bool empty = true;
    for (const auto& entry : std::filesystem::directory_iterator(logs))
        if (entry.path().extension() == ".log") empty = false;
    Check(empty, "the server logs are gone");

    admin.Text(std::to_string(CFG_CANCEL_SCHEDULED_REQUESTS));  // 33: restart the scheduler
    admin.Text(std::to_string(CFG_LIST_SCHEDULER_ITEMS));
    auto listed = NextStarting(admin, "15 ", 3000);
    auto back = CConfigProgram::Record<CSchedulerItem>(listed, RUNTIME_CLASS(CSchMaintenanceItem));
    Check(back && back->m_name == "clean logs" && back->m_lastResultText == "Completed",
          "the restarted scheduler has the task");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: ReportsLiveCheck CONFIG-PORT PROXY-PORT ORIGIN-PORT DATA-FOLDER" << std::endl;
        return 2;
    }
    RegisterRecordClasses();
    ProxyEngineHooks hooks;
    hooks.makeIpMasks = []() -> std::unique_ptr<CObject> { return std::make_unique<CIPMaskList>(); };
    SetProxyEngineHooks(hooks);
    CConfigProgram admin(std::stoi(argv[1]));
    Check(admin.Login("anyone", "anything").starts_with("36 1 + 1 "), "logged in");
    AddUser(admin);
    WebReports(admin, std::stoi(argv[2]), std::stoi(argv[3]));
    ScheduledTask(admin, argv[4]);
    std::cout << (g_failures ? "reports live: failures" : "reports live: all checks passed") << std::endl;
    return g_failures ? 1 : 0;
}
