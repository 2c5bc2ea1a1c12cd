#include "client-setup/core/ProgramPlaces.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Root run with another user's HOME (sudo keeps it) writes into root's own home instead: nothing
// under a home folder owned by another user is ever written, the registry's current user included.
void KeepToOwnHome() {
    struct stat status {};
    const char* home = std::getenv("HOME");
    if (::geteuid() != 0 || !home || ::stat(home, &status) != 0 || status.st_uid == 0) return;
    const passwd* root = ::getpwuid(0);
    setenv("HOME", root && root->pw_dir ? root->pw_dir : "/root", 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
}

}  // namespace

CSetupPlaces PlacesOfThisRun() {
    KeepToOwnHome();
    CSetupPlaces places;
    places.home = Env("HOME");
    places.configHome = Env("XDG_CONFIG_HOME");
    if (places.configHome.empty()) places.configHome = places.home + "/.config";
    places.dataHome = Env("XDG_DATA_HOME");
    if (places.dataHome.empty()) places.dataHome = places.home + "/.local/share";
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    places.programFile = error ? std::string() : self.string();
    places.programFolder = error ? std::string(".") : self.parent_path().string();
    places.asRoot = ::geteuid() == 0;
    return places;
}
