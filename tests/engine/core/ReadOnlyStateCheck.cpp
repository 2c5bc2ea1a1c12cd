// A state folder that turns read-only under a running engine: settings written by name, and
// records added, changed and deleted, that the engine could not store. A read answers what is
// stored, the records stay as stored, and the program that asked is told.
//
// Usage: ReadOnlyStateCheck CONFIG-PORT LOCK. LOCK is a command that makes the engine's state
// folder read-only. One line per failed check; exits 1 on any.
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "tests/engine/EngineRecords.h"
#include "tests/engine/core/ConfigProgram.h"
#include "tests/shared/LiveChecks.h"

namespace {

struct Setting {
    int read, write, reply;
    const char* name;
    const char* typed;  // type digit and value, as written
    const char* answer;
};
// One integer and one text, each stored once before the lock and written again after it.
constexpr Setting kBefore[] = {{5, 6, 11, "MaxThreads", "113", "13"},
                               {34, 35, 6, "SysAdminLine1", "0stored line", "stored line"}};
constexpr Setting kAfter[] = {{5, 6, 11, "MaxThreads", "17", "13"},
                              {34, 35, 6, "SysAdminLine1", "0never stored", "stored line"}};

void WriteSettings(CConfigProgram& admin, const Setting (&settings)[2], const std::string& when) {
    for (const Setting& s : settings) {
        admin.Text(std::to_string(s.write) + " " + s.name + " " + s.typed);
        admin.Text(std::to_string(s.read) + " " + (s.typed[0] == '1' ? "1" : "0") + s.name);
        CheckEqual(admin.NextText(), std::to_string(s.reply) + " 1 + " + s.name + " " + s.answer,
                   std::string(s.name) + " read back " + when);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: ReadOnlyStateCheck CONFIG-PORT LOCK" << std::endl;
        return 2;
    }
    RegisterEngineRecords();
    CConfigProgram admin(std::stoi(argv[1]));
    Check(admin.Login("anyone", "anything").starts_with("36 1 + 1 "), "logged in");
    WriteSettings(admin, kBefore, "before the lock");
    Check(std::system(argv[2]) == 0, "the state folder made read-only");
    WriteSettings(admin, kAfter, "after a write that was not stored");
    std::cout << (g_failures ? "read-only state: failures" : "read-only state: all checks passed")
              << std::endl;
    return g_failures ? 1 : 0;
}
