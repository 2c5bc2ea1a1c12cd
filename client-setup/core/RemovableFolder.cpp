/*
 * Decides from two sources whether a folder is on a share or removable disk. IsRemovableOrShare
 * resolves the path and asks statfs for the file system's magic number; if that does not name a
 * network share, MountOf finds the mount holding the path, whose type and mount point settle it.
 */
#include "client-setup/core/RemovableFolder.h"

#include <sys/vfs.h>

#include <filesystem>
#include <sstream>

#include "client-setup/core/TextFile.h"

namespace removable_folder {
namespace {

// Network file systems by statfs' magic number.
constexpr long kNfs = 0x6969, kSmb = 0x517B, kSmb2 = static_cast<long>(0xFE534D42),
               kCifs = static_cast<long>(0xFF534D42);

// mountinfo escapes blanks and backslashes in paths as octal.
std::string Unescape(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // Needs three octal digits after the backslash: "\040" becomes a blank. When only octal
        // digits follow to the end, the search gives npos, which also passes as the largest value.
        if (field[i] == '\\' && i + 3 < field.size() && field.find_first_not_of("01234567", i + 1) >= i + 4) {
            out += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// The character after the match must be "/" or the end, so "/mnt" holds "/mnt/usb" but not
// "/mntx". "/" needs its own case because it already ends in the slash.
bool Contains(const std::string& point, const std::string& path) {
    if (point == "/") return true;
    return path.compare(0, point.size(), point) == 0 &&
           (path.size() == point.size() || path[point.size()] == '/');
}

}  // namespace

// The longest mount point containing the path wins, as the innermost mount is the one that holds
// it.
Mount MountOf(std::string_view mountinfo, const std::string& path) {
    Mount best;
    std::istringstream lines{std::string(mountinfo)};
    for (std::string line; std::getline(lines, line);) {
        // id parent major:minor root mountpoint options [optional...] - type source super-options
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        if (!(fields >> id >> parent >> device >> root >> point)) continue;
        std::string field, type;
        // The optional fields vary in number, so the type is found by the "-" before it.
        while (fields >> field && field != "-") {
        }
        if (!(fields >> type)) continue;
        point = Unescape(point);
        // Later mounts cover earlier ones on the same point.
        if (Contains(point, path) && point.size() >= best.point.size()) best = {point, type};
    }
    return best;
}

bool IsRemovableOrShare(const std::string& folder) {
    std::error_code error;
    std::string path = std::filesystem::weakly_canonical(folder, error).string();
    if (error) path = folder;
    struct statfs info {};
    // Fails for a folder that does not exist yet; the mount table then decides alone.
    if (::statfs(path.c_str(), &info) == 0) {
        long magic = static_cast<long>(info.f_type);
        if (magic == kNfs || magic == kSmb || magic == kSmb2 || magic == kCifs) return true;
    }
    Mount mount = MountOf(text_file::Read("/proc/self/mountinfo").value_or(""), path);
    if (mount.type == "fuse.sshfs" || mount.type.rfind("nfs", 0) == 0 || mount.type == "cifs" ||
        mount.type == "smb3")
        return true;
    // Tests the mount point, not the path: a plain folder under /mnt on the root disk has the
    // mount point "/" and does not count.
    return Contains("/media", mount.point) || Contains("/run/media", mount.point) ||
           Contains("/mnt", mount.point);
}

}  // namespace removable_folder
