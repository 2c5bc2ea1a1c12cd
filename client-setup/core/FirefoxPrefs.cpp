/*
 * Leads from the user's folders to one prefs.js: pick the Firefox folder, read its two ini files,
 * let firefox_profiles choose a profile, then check that the file is there. IsLockedByOther is a
 * separate question about a profile folder, answered from the kernel's lock table. Nothing here
 * changes a file.
 */
#include "client-setup/core/FirefoxPrefs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "client-setup/core/FirefoxProfiles.h"
#include "client-setup/core/TextFile.h"

namespace firefox_prefs {
namespace {

bool IsFolder(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool IsFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

std::string ProfilesFolder(const CSetupPlaces& places) {
    std::string legacy = places.home + "/.mozilla/firefox";
    return IsFolder(legacy) ? legacy : places.configHome + "/mozilla/firefox";
}

std::optional<Found> Find(const CSetupPlaces& places) {
    std::string folder = ProfilesFolder(places);
    auto profilesIni = text_file::Read(folder + "/profiles.ini");
    if (!profilesIni) return std::nullopt;
    auto profiles = firefox_profiles::List(*profilesIni, folder);
    // A missing installs.ini counts as empty text, which leaves the choice to profiles.ini.
    auto chosen = firefox_profiles::Choose(profiles, *profilesIni,
                                           text_file::Read(folder + "/installs.ini").value_or(""));
    if (!chosen) return std::nullopt;
    Found found{profiles[*chosen].folder + "/prefs.js", profiles.size() > 1};
    if (!IsFile(found.prefsPath)) return std::nullopt;
    return found;
}

bool IsLockedByOther(const std::string& profileFolder) {
    // O_NONBLOCK keeps the open from waiting on a FIFO. A file that can't be opened counts as not
    // locked.
    int fd = ::open((profileFolder + "/.parentlock").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct flock lock {};
    // Asking for a write lock makes read locks conflict too; the zero start and length cover the
    // whole file. F_GETLK sets F_UNLCK when nothing conflicts.
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    bool locked = ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

}  // namespace firefox_prefs
