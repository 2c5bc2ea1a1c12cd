// Launchers of the engine's own pages on the user's desktop, opened in the browser (so through the
// engine, which answers for its page host).
#pragma once

#include <optional>
#include <string>

#include "client-setup/core/SetupPlaces.h"

namespace desktop_launchers {

struct Launcher {
    const char* title;
    const char* page;
};
extern const Launcher kLogin, kLogout, kChangePassword;

// `xdg-user-dir DESKTOP` when that folder exists; nullopt otherwise.
std::optional<std::string> DesktopFolder(const CSetupPlaces& places);
std::string FileName(const Launcher& launcher);
std::string EntryText(const Launcher& launcher);

}  // namespace desktop_launchers
