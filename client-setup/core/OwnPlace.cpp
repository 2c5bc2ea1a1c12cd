#include "client-setup/core/OwnPlace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace own_place {

bool MayWrite(const std::string& path) {
    if (path.empty() || path.front() != '/') return false;
    uid_t self = ::geteuid();
    for (std::filesystem::path at(path);; at = at.parent_path()) {
        struct stat status {};
        // The link itself: a link planted by another user counts as theirs.
        if (::lstat(at.c_str(), &status) == 0 && status.st_uid != self && status.st_uid != 0) return false;
        if (at == at.parent_path()) return true;
    }
}

}  // namespace own_place
