#include "client-setup/core/ProgramPlaces.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

CSetupPlaces PlacesOfThisRun() {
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
