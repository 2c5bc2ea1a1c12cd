// Where the system keeps its state on a machine. Nothing is ever written next to the binaries:
// QUOBREL_ROOT (or its default) holds all machine-wide state, so one variable isolates a test.
#pragma once

#include <string>
#include <string_view>

namespace paths {

// $QUOBREL_ROOT; unset, /var/lib/quobrel for root and ~/.local/share/quobrel for anyone else.
std::string Root();
// Why $QUOBREL_ROOT cannot be used (set but empty), or empty when it can. Programs that keep state
// refuse to start on it: an empty value taken as unset would put a test's state in the machine's.
std::string RootError();
// The hive files of HKEY_USERS and HKEY_LOCAL_MACHINE.
std::string RegistryDir();
// One lock file per named mutex, named exactly as the mutex.
std::string LocksDir();
// The folder of one deliverable ("Brackenfold", "Spindrel", ...): what it keeps "next to the module".
std::string DeliverableDir(std::string_view deliverable);
// The hive file of HKEY_CURRENT_USER: ~/.config/quobrel, or below QUOBREL_ROOT when that is set.
std::string CurrentUserDir();

// The functions above only name folders; this creates one with every missing parent.
// False with `error` naming the folder when it cannot be made.
bool MakeDirs(const std::string& dir, std::string& error);
// MakeDirs, and false with `error` when this process cannot create files in the folder.
bool MakeWritableDirs(const std::string& dir, std::string& error);

}  // namespace paths
