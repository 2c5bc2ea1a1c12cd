/*
 * Turns the text of the two ini files into a list of profiles and an index into it. List resolves
 * the folders and drops sections whose path it can't use; Choose then tries the install sections,
 * the default flag and the first entry in turn. The index counts in List's result, so it holds for
 * that same vector and not for the numbers in the [ProfileN] names.
 */
#include "client-setup/core/FirefoxProfiles.h"

#include "client-setup/core/IniText.h"
#include "platform/Format.h"

namespace firefox_profiles {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// No "..", no empty or absolute parts: the folder stays below the one of profiles.ini.
bool StaysBelow(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    // The loop also runs with `at` equal to the size, so a trailing slash is seen: "a/" gives the
    // part "a", then an empty part at 2, and is refused.
    for (size_t at = 0; at <= path.size();) {
        size_t slash = path.find('/', at);
        std::string_view part = path.substr(at, slash == std::string_view::npos ? path.npos : slash - at);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) break;
        at = slash + 1;
    }
    return true;
}

// A NUL would cut the path short in the C file functions, so such a path is refused. A relative
// path must pass StaysBelow; one marked absolute must begin with "/".
std::optional<std::string> Folder(const std::string& path, bool relative, const std::string& base) {
    if (path.find('\0') != std::string::npos) return std::nullopt;
    if (relative) return StaysBelow(path) ? std::optional(base + "/" + path) : std::nullopt;
    return !path.empty() && path.front() == '/' ? std::optional(path) : std::nullopt;
}

// An install's Default may match the path as written or the resolved folder, so "Profiles/x" and
// "/base/Profiles/x" find the same entry.
std::optional<size_t> ByPath(const std::vector<Profile>& profiles, std::string_view path) {
    for (size_t i = 0; i < profiles.size(); ++i)
        if (profiles[i].path == path || profiles[i].folder == path) return i;
    return std::nullopt;
}

// The first install section (every section of installs.ini, "Install..." ones of profiles.ini) whose
// Default names a listed profile.
std::optional<size_t> ByInstall(const std::vector<Profile>& profiles, std::string_view ini, bool prefixed) {
    for (const ini_text::Section& section : ini_text::Sections(ini)) {
        // In profiles.ini the [ProfileN] sections have a Default too, but there it is a flag and
        // not a path, hence the name test.
        if (prefixed && !StartsWithNoCase(section.name, "Install")) continue;
        auto path = ini_text::ValueOf(section, "Default");
        if (!path) continue;
        // A Default that names no listed profile doesn't end the search; the next section gets its
        // turn.
        if (auto index = ByPath(profiles, *path)) return index;
    }
    return std::nullopt;
}

}  // namespace

std::vector<Profile> List(std::string_view profilesIni, const std::string& base) {
    std::vector<Profile> profiles;
    for (const ini_text::Section& section : ini_text::Sections(profilesIni)) {
        if (!StartsWithNoCase(section.name, "Profile")) continue;
        Profile profile;
        profile.path = ini_text::ValueOf(section, "Path").value_or("");
        // A missing IsRelative counts as relative, as does a value other than "0".
        bool relative = ini_text::ValueOf(section, "IsRelative").value_or("1") != "0";
        auto folder = Folder(profile.path, relative, base);
        if (!folder) continue;
        profile.folder = *folder;
        profile.name = ini_text::ValueOf(section, "Name").value_or("");
        profile.isDefault = ini_text::ValueOf(section, "Default").value_or("") == "1";
        profiles.push_back(std::move(profile));
    }
    return profiles;
}

std::optional<size_t> Choose(const std::vector<Profile>& profiles, std::string_view profilesIni,
                             std::string_view installsIni) {
    if (profiles.empty()) return std::nullopt;
    if (auto index = ByInstall(profiles, installsIni, false)) return index;
    if (auto index = ByInstall(profiles, profilesIni, true)) return index;
    for (size_t i = 0; i < profiles.size(); ++i)
        if (profiles[i].isDefault) return i;
    // Index 0 exists, since an empty list has returned above.
    return 0;
}

}  // namespace firefox_profiles
