// Cancels, reloads and deletes report builds of a running engine over the configuration protocol
// while they read large audit files, at random moments, then leaves builds running for the engine's
// shutdown to cancel. A second call, after the engine was started again, checks the list and starts
// and stops one build more.
// Usage: ReportsCancelSoak CONFIG-PORT USERS ROUNDS before | after
#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "shared/records/User.h"
#include "shared/records/WWWReports.h"
#include "tests/engine/EngineRecords.h"
#include "tests/engine/core/ConfigProgram.h"
#include "tests/engine/reports/ListedReports.h"
#include "tests/shared/LiveChecks.h"

namespace {

// The next notice of the report (135 changed, 12 built) that shows it idle; null when none comes in
// time.
std::unique_ptr<CReport> WaitIdle(CConfigProgram& admin, const CReport& report, DWORD timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string id = std::to_string(report.GetId());
    while (std::chrono::steady_clock::now() < deadline) {
        std::optional<std::string> frame = admin.Next(200);
        std::string text = CConfigProgram::TextOf(frame);
        if (!text.starts_with("135 " + id + " + ") && !text.starts_with("12 " + id + " + ")) continue;
        auto state = CConfigProgram::Record<CReport>(frame, report.GetRuntimeClass());
        if (state && !state->m_building) return state;
    }
    return nullptr;
}

// Starts the build and lets it read for a random while.
void StartBuild(CConfigProgram& admin, CReport& report, std::mt19937& random) {
    admin.Send(CConfigProgram::ObjectRequest(CFG_BUILD_REPORT, report.GetId(), report));
    Check(admin.NextStarting("135 " + std::to_string(report.GetId()) + " + ", 10000).has_value(),
          "build started: " + report.m_name);
    std::this_thread::sleep_for(
        std::chrono::milliseconds(std::uniform_int_distribution<int>(50, 3000)(random)));
}

void AddUsers(CConfigProgram& admin, int users) {
    for (int n = 0; n < users; ++n) {
        CUser user;
        char name[16];
        std::snprintf(name, sizeof name, "user%03d", n);
        user.m_userId = name;
        user.m_audit = 1;
        admin.Send(CConfigProgram::ObjectRequest(CFG_ADD_USER, 0, user));
        Check(admin.NextStarting("99 ", 5000).has_value(), std::string("user added: ") + name);
    }
}

// Rounds of stop (141), reload (138) and delete (139) on building reports, then two builds left
// running. The last report of the list is the one deleted.
void Before(CConfigProgram& admin, int users, int rounds) {
    AddUsers(admin, users);
    std::mt19937 random(std::random_device{}());
    std::vector<std::unique_ptr<CReport>> reports = ListReports(admin);
    Check(reports.size() == 22, "22 reports listed");
    if (reports.size() < 4) return;
    for (int round = 0; round < rounds; ++round) {
        CReport& stopped = *reports[static_cast<size_t>(round) % (reports.size() - 1)];
        StartBuild(admin, stopped, random);
        admin.Send(CConfigProgram::ObjectRequest(CFG_STOP_REPORT, stopped.GetId(), stopped));
        Check(WaitIdle(admin, stopped, 60000) != nullptr, "stopped mid-build: " + stopped.m_name);

        CReport& reloaded = *reports[static_cast<size_t>(round + 1) % (reports.size() - 1)];
        StartBuild(admin, reloaded, random);
        reloaded.m_name += "+";
        admin.Send(CConfigProgram::ObjectRequest(CFG_MODIFY_REPORT, reloaded.GetId(), reloaded));
        auto state = WaitIdle(admin, reloaded, 60000);
        Check(state && state->m_name == reloaded.m_name, "reloaded mid-build: " + reloaded.m_name);
        std::cout << "round " << round + 1 << ": stopped " << stopped.m_name << ", reloaded "
                  << reloaded.m_name << std::endl;
    }
    CReport& deleted = *reports.back();
    StartBuild(admin, deleted, random);
    admin.Send(CConfigProgram::ObjectRequest(CFG_DELETE_REPORT, deleted.GetId(), deleted));
    Check(admin.NextStarting("136 " + std::to_string(deleted.GetId()) + " ", 60000).has_value(),
          "deleted mid-build: " + deleted.m_name);
    StartBuild(admin, *reports[0], random);
    StartBuild(admin, *reports[1], random);
    std::cout << "deleted " << deleted.m_name << "; two builds left running" << std::endl;
}

// After the restart: 21 reports, and a build that runs and stops again.
void After(CConfigProgram& admin) {
    std::vector<std::unique_ptr<CReport>> reports = ListReports(admin);
    Check(reports.size() == 21, "21 reports after the restart: " + std::to_string(reports.size()));
    if (reports.empty()) return;
    CReport& report = *reports[0];
    std::mt19937 random(std::random_device{}());
    StartBuild(admin, report, random);
    admin.Send(CConfigProgram::ObjectRequest(CFG_STOP_REPORT, report.GetId(), report));
    auto state = WaitIdle(admin, report, 60000);
    Check(state != nullptr, "stopped after the restart: " + report.m_name);
    std::cout << "after the restart: " << report.m_name << " built and stopped with "
              << (state ? state->m_rows.size() : 0) << " rows" << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: ReportsCancelSoak CONFIG-PORT USERS ROUNDS before|after" << std::endl;
        return 2;
    }
    RegisterEngineRecords();
    CConfigProgram admin(std::stoi(argv[1]));
    if (!admin.Login("soak", "soak").starts_with("36 1 + 1 ")) return 1;
    if (std::string(argv[4]) == "before")
        Before(admin, std::stoi(argv[2]), std::stoi(argv[3]));
    else
        After(admin);
    return g_failures ? 1 : 0;
}
