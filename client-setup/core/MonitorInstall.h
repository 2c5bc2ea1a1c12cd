// Installing the monitor program: its settings, its autostart entry "Vantorix.desktop" and its
// applications entry, in the user's folders or, as root, in the folders of every user.
#pragma once

#include <string>

#include "client-setup/core/SetupPlaces.h"

namespace monitor_install {

constexpr const char* kProgram = "SpindrelMonitor";
constexpr const char* kEntry = "Vantorix.desktop";

std::string AutostartFolder(const CSetupPlaces& places);
std::string ApplicationsFolder(const CSetupPlaces& places);
// Where a client installs the monitor unless the user picks another folder.
std::string DefaultFolder(const CSetupPlaces& places);
// A desktop entry that runs `exe` in `folder`.
std::string DesktopEntry(const std::string& exe, const std::string& folder);

// Settings and both entries; false with `error` when an entry could not be written.
bool Install(const CSetupPlaces& places, const std::string& engineAddress, const std::string& exe,
             const std::string& folder, std::string& error);
// Starts the monitor, detached from this program.
bool Start(const std::string& exe, const std::string& folder);
// Both entries deleted.
void RemoveEntries(const CSetupPlaces& places);

}  // namespace monitor_install
