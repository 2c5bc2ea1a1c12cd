// Whether a folder lies on a disk that goes from computer to computer: removable media mounted under
// /media, /run/media or /mnt, or a network share (NFS, SMB, SSHFS). The uninstall keeps the client
// disk's BFBrowser.ini there, for the next computer.
#pragma once

#include <string>
#include <string_view>

namespace removable_folder {

bool IsRemovableOrShare(const std::string& folder);

// The mount point holding `path` among the mounts of a /proc/self/mountinfo text, with its file
// system type; empty when none matches.
struct Mount {
    std::string point, type;
};
Mount MountOf(std::string_view mountinfo, const std::string& path);

}  // namespace removable_folder
