// Adds a plain scheduled task that fetches a URL to a running engine, as a configuration program
// does, and prints the results the engine reports for it (one line each) until the wait ends.
// Usage: AddFetchTask CONFIGPORT URL DEPTH SECONDS. Exits 0 when the task was added.
#include <iostream>
#include <optional>
#include <string>

#include "platform/Time.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/SchedulerItem.h"
#include "tests/engine/core/ConfigProgram.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: AddFetchTask CONFIGPORT URL DEPTH SECONDS" << std::endl;
        return 2;
    }
    CConfigProgram program(std::stoi(argv[1]));
    if (!program.Login("test", "test").starts_with("36 1 + 1 ")) {
        std::cerr << "AddFetchTask: no login" << std::endl;
        return 1;
    }
    CSchedulerItem task;
    task.m_name = "fetch";
    task.m_address = argv[2];
    task.m_depth = std::stoi(argv[3]);
    task.m_schedule = CSchedulerItem::kOnce;
    task.m_start = CTime::GetCurrentTime() + CTimeSpan(1);
    program.Send(CConfigProgram::ObjectRequest(CFG_ADD_SCHEDULER_ITEM, 0, task));
    DWORD wait = static_cast<DWORD>(std::stoi(argv[4])) * 1000;
    bool added = false;
    std::string last;
    for (DWORD waited = 0; waited < wait; waited += 100) {
        for (std::optional<std::string> frame; (frame = program.Next(100));) {
            std::string text = CConfigProgram::TextOf(frame);
            added = added || text.starts_with("15 ");
            auto changed = CConfigProgram::Record<CSchedulerItem>(frame, RUNTIME_CLASS(CSchedulerItem));
            if (!text.starts_with("16 ") || !changed) continue;
            std::string result = std::to_string(changed->m_lastResultCode) + " " + changed->m_lastResultText;
            if (result != last) std::cout << result << std::endl;
            last = result;
        }
    }
    return added ? 0 : 1;
}
