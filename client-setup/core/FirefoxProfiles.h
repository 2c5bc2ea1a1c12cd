// Firefox's profiles.ini and installs.ini: the profiles listed and the one the set-up changes, the
// profile an install names as its default, else the one marked Default=1, else the first.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace firefox_profiles {

struct Profile {
    std::string name;
    std::string path;    // the "Path" value as written
    std::string folder;  // the folder it names
    bool isDefault = false;
};

// The [ProfileN] sections in the file's order, those without a usable Path left out; a relative
// path is taken below `base` (the folder of profiles.ini), where a path may not climb out of it.
std::vector<Profile> List(std::string_view profilesIni, const std::string& base);
// The profile to change: the first install section's Default that names a listed profile (the
// install sections of installs.ini, else those of profiles.ini), else Default=1, else the first.
std::optional<size_t> Choose(const std::vector<Profile>& profiles, std::string_view profilesIni,
                             std::string_view installsIni);

}  // namespace firefox_profiles
