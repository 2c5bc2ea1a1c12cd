/*
 * Matches switches as substrings of one lower-cased text, so order and letter case do not matter.
 * ApplySwitches overwrites its six state fields on every call, absent switches included.
 */
#include "client-setup/core/SetupCommandLine.h"

#include "platform/Format.h"

std::string JoinArguments(int argc, char** argv) {
    std::string joined;
    for (int i = 1; i < argc; ++i)
        joined += (i > 1 ? " " : "") + std::string(argv[i]);
    return joined;
}

void ApplySwitches(const std::string& commandLine, CBrowserSetupState& state) {
    std::string text = ToLower(Trim(commandLine));
    auto has = [&text](const char* name) { return text.find(name) != std::string::npos; };
    state.server = has("-server");
    state.installMonitor = !has("-servernozrn");
    state.onlyBuildDisk = has("-onlybuilddisk");
    // "-onlybuilddisk" does not contain "-builddisk" with its dash, so it has to imply it here.
    state.buildDisk = state.onlyBuildDisk || has("-builddisk");
    state.uninstall = has("-uninstall");
    state.noMonitorCopy = has("-nozrncopy");
}
