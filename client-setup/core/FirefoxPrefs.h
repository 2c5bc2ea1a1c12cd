// This user's Firefox profile that the set-up changes, and whether a running Firefox holds it.
#pragma once

#include <optional>
#include <string>

#include "client-setup/core/SetupPlaces.h"

namespace firefox_prefs {

// ~/.mozilla/firefox while it exists (Firefox keeps using it), else $XDG_CONFIG_HOME/mozilla/firefox.
std::string ProfilesFolder(const CSetupPlaces& places);

struct Found {
    std::string prefsPath;      // the chosen profile's prefs.js, which exists
    bool moreProfiles = false;  // other profiles are listed beside it
};
// nullopt when there is no profile or its prefs.js does not exist.
std::optional<Found> Find(const CSetupPlaces& places);

// Whether another process holds the POSIX lock on the profile's ".parentlock", as a running Firefox
// does (the "lock" link it leaves behind after a crash says nothing).
bool IsLockedByOther(const std::string& profileFolder);

}  // namespace firefox_prefs
