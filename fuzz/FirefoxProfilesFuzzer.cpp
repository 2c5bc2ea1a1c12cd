// Reads arbitrary text as Firefox's profiles.ini and installs.ini (before and after the first NUL).
// Every relative profile stays below the folder of profiles.ini, and the choice is a listed profile.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "client-setup/core/FirefoxProfiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t split = input.find('\0');
    std::string_view profilesIni = input.substr(0, split);
    std::string_view installsIni =
        split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
    const std::string base = "/base";
    auto profiles = firefox_profiles::List(profilesIni, base);
    for (const firefox_profiles::Profile& profile : profiles) {
        if (profile.folder.empty() || profile.folder.front() != '/' ||
            profile.folder.find('\0') != std::string::npos)
            abort();
        // An absolute path is the user's own choice; a relative one stays below the base.
        if (profile.folder == profile.path) continue;
        if (profile.folder.rfind(base + "/", 0) != 0) abort();
        std::string below = profile.folder.substr(base.size()) + "/";
        if (below.find("/../") != std::string::npos || below.find("//") != std::string::npos) abort();
    }
    auto chosen = firefox_profiles::Choose(profiles, profilesIni, installsIni);
    if (chosen.has_value() != !profiles.empty()) abort();
    if (chosen && *chosen >= profiles.size()) abort();
    return 0;
}
