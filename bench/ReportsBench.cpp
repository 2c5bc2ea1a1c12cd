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

#include "shared/records/User.h"
#include "shared/records/WWWReports.h"
#include "tests/engine/EngineRecords.h"
#include "tests/engine/core/ConfigProgram.h"
#include "tests/engine/reports/ListedReports.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: ReportsBench CONFIG-PORT USERS [add]" << std::endl;
        return 2;
    }
    RegisterEngineRecords();
    CConfigProgram admin(std::stoi(argv[1]));
    if (!admin.Login("bench", "bench").starts_with("36 1 + 1 ")) return 1;
    if (argc > 3) {
        for (int n = 0; n < std::stoi(argv[2]); ++n) {
            CUser user;
            char name[16];
            std::snprintf(name, sizeof name, "user%03d", n);
            user.m_userId = name;
            admin.Send(CConfigProgram::ObjectRequest(CFG_ADD_USER, 0, user));
            if (!admin.NextStarting("99 ", 5000)) return 1;
        }
    }
    std::vector<std::unique_ptr<CReport>> reports = ListReports(admin);
    auto begin = std::chrono::steady_clock::now();
    size_t rows = 0;
    for (auto& report : reports) {
        uint32_t id = report->GetId();
        admin.Send(CConfigProgram::ObjectRequest(CFG_BUILD_REPORT, id, *report));
        for (;;) {
            auto frame = admin.NextStarting("12 " + std::to_string(id) + " + ", 600000);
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
