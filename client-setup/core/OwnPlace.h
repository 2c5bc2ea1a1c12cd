// Where the set-up may write: never under a folder owned by another user (root running with a
// user's HOME, or paths taken from files such as profiles.ini or the engine's keys).
#pragma once

#include <string>

namespace own_place {

// Whether the path and every folder above it that exists belong to this user or to root.
bool MayWrite(const std::string& path);

}  // namespace own_place
