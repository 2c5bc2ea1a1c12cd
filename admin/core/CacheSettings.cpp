/*
 * Holds the table of cache settings with their limits, and two folder checks that share one path
 * rule but answer with different messages.
 */
#include "admin/core/CacheSettings.h"

namespace cache_settings {

const std::vector<FormSetting>& Settings() {
    // CompMinutes is limited in hours: 365 * 24 + 24 - 1 = 8783, which is 365 days and 23 hours.
    static const std::vector<FormSetting> settings = {
        {kDiskSize, true, 0, 32000}, {kFolder, false},
        {kCompare, true, 0, 2},      {kCompMinutes, true, 0, kMaxDays * kHoursPerDay + kHoursPerDay - 1, 60},
        {kIgnoreCase, true, 0, 1},
    };
    return settings;
}

namespace {

// Absolute and below the root ("/", "//" are roots too).
bool BelowRoot(const std::string& folder) {
    return !folder.empty() && folder.front() == '/' && folder.find_first_not_of('/') != std::string::npos;
}

void CloseWithSlash(std::string& folder) {
    // back() needs a non-empty string; both callers make sure of that through BelowRoot.
    if (folder.back() != '/') folder += '/';
}

}  // namespace

std::optional<std::string> CheckTypedFolder(std::string& folder) {
    if (folder.empty()) return kEmptyFolder;
    if (!BelowRoot(folder)) return kInvalidFolder;
    CloseWithSlash(folder);
    return std::nullopt;
}

std::optional<std::string> CheckChosenFolder(std::string& folder) {
    // An empty choice fails here too, without a message of its own.
    if (!BelowRoot(folder)) return kInvalidChoice;
    CloseWithSlash(folder);
    return std::nullopt;
}

}  // namespace cache_settings
