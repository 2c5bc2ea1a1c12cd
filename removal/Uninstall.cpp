/*
 * Carries out the removal in a fixed order: running parts are stopped before files are deleted and
 * programs are started with their removal switches, and the applications entries go last.
 * RunFirstThatStarts tries the candidates from CRemovalPlaces through RunAndWait until one
 * launches. A missing file or program is passed over and the next step runs.
 */
#include "removal/Uninstall.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace {

struct RemovalRun {
    const char* program;
    const char* argument;
};
// One host per engine here: each runs twice, first to leave the service, then to remove it all.
constexpr RemovalRun kRuns[] = {
    {"BFClientSetup", "-uninstall"}, {"Brackenfold", "-uninstall"},   {"Spindrel", "-uninstall"},
    {"Spindrel", "-removeitall"},    {"Brackenfold", "-removeitall"},
};
constexpr const char* kIpRangeFiles[] = {"Spindrel.IpRanges", "Spindrel.IpRanges.Backup"};
constexpr char kApplicationsEntry[] = "Vantorix.desktop";
constexpr char kAllUsersApplications[] = "/usr/local/share/applications";
constexpr int64_t kLastPauseMs = 5000;

// A relative XDG_DATA_HOME is ignored, hence the test for a leading slash. The result is empty
// when neither variable helps, and the caller then skips the per-user entry.
std::string UserApplications() {
    const char* data = getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') return std::string(data) + "/applications";
    const char* home = getenv("HOME");
    return home && home[0] ? std::string(home) + "/.local/share/applications" : std::string();
}

void RunFirstThatStarts(const std::vector<std::string>& candidates, const char* argument) {
    for (const std::string& candidate : candidates)
        if (RunAndWait(candidate, argument)) return;
}

}  // namespace

bool RunAndWait(const std::string& path, const std::string& argument) {
    char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>(argument.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    // A signal can interrupt the wait, so it is resumed. The exit status is discarded: a program
    // that ran and failed still counts as started.
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return true;
}

void RunRemoval(const CRemovalPlaces& places, const StopClock& clock) {
    StopAllPrograms(clock);
    // A file already gone is no error.
    for (const char* name : kIpRangeFiles)
        for (const std::string& file : places.MonitorEngineFiles(name))
            unlink(file.c_str());
    // Candidates are looked up afresh for each run, so a program deleted by an earlier run is not
    // found and is skipped.
    for (const RemovalRun& run : kRuns)
        RunFirstThatStarts(places.Programs(run.program), run.argument);
    std::string user = UserApplications();
    if (!user.empty()) unlink((user + "/" + kApplicationsEntry).c_str());
    unlink((std::string(kAllUsersApplications) + "/" + kApplicationsEntry).c_str());
    clock.sleepMs(kLastPauseMs);
}
