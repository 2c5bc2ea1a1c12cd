// Drives the report builds of a running engine over the configuration protocol: adds the users
// whose audit files lie in the engine's folder, then builds every listed report one after another
// (code 140, waiting for the 12 that ends each build) and prints the seconds it took.
// Usage: ReportsBench CONFIG-PORT USERS [add]
#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/rules/IPMaskList.h"
#include "shared/records/ProxyRuntime.h"
#include "shared/records/RecordClasses.h"
#include "shared/records/User.h"
#include "shared/records/WWWReports.h"
#include "tests/engine/core/ConfigProgram.h"

namespace {

std::optional<std::string> NextStarting(CConfigProgram& program, const std::string& prefix, DWORD timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        std::optional<std::string> frame = program.Next(200);
        if (frame && CConfigProgram::TextOf(frame).starts_with(prefix)) return frame;
    }
    return std::nullopt;
}

std::vector<std::unique_ptr<CReport>> ListReports(CConfigProgram& admin) {
    std::vector<std::unique_ptr<CReport>> reports;
    admin.Text("136");
    for (auto frame = NextStarting(admin, "33 ", 5000); frame; frame = admin.Next(500)) {
        std::string text = CConfigProgram::TextOf(frame);
        size_t plus = text.find(" + ");
        if (!text.starts_with("33 ") || plus == std::string::npos) break;
        std::string cls = text.substr(plus + 3, text.size() - plus - 4);
        reports.push_back(CConfigProgram::Record<CReport>(frame, CRuntimeClass::FromName(cls)));
    }
    return reports;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: ReportsBench CONFIG-PORT USERS [add]" << std::endl;
        return 2;
    }
    RegisterRecordClasses();
    ProxyEngineHooks hooks;
    hooks.makeIpMasks = []() -> std::unique_ptr<CObject> { return std::make_unique<CIPMaskList>(); };
    SetProxyEngineHooks(hooks);
    CConfigProgram admin(std::stoi(argv[1]));
    if (!admin.Login("bench", "bench").starts_with("36 1 + 1 ")) return 1;
    if (argc > 3) {
        for (int n = 0; n < std::stoi(argv[2]); ++n) {
            CUser user;
            char name[16];
            std::snprintf(name, sizeof name, "user%03d", n);
            user.m_userId = name;
            admin.Send(CConfigProgram::ObjectRequest(CFG_ADD_USER, 0, user));
            if (!NextStarting(admin, "99 ", 5000)) return 1;
        }
    }
    std::vector<std::unique_ptr<CReport>> reports = ListReports(admin);
    auto begin = std::chrono::steady_clock::now();
    size_t rows = 0;
    for (auto& report : reports) {
        uint32_t id = report->GetId();
        admin.Send(CConfigProgram::ObjectRequest(CFG_BUILD_REPORT, id, *report));
        for (;;) {
            auto frame = NextStarting(admin, "12 " + std::to_string(id) + " + ", 600000);
            auto state = CConfigProgram::Record<CReport>(frame, report->GetRuntimeClass());
            if (!state) return 1;
            if (!state->m_building) {
                rows += state->m_rows.size();
                break;
            }
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::cout << reports.size() << " reports " << rows << " rows " << seconds << " s" << std::endl;
    return reports.size() == 22 ? 0 : 1;
}
