/*
 * Finds the user's desktop folder and builds the names and texts of the launchers for the engine's
 * login, logout and password pages; writing and removing the files is left to the callers.
 */
#include "client-setup/core/DesktopLaunchers.h"

#include <sys/stat.h>

#include "client-setup/core/SetupStrings.h"
#include "client-setup/core/ToolRun.h"
#include "engine/http/OwnPages.h"

namespace desktop_launchers {

const Launcher kLogin{setup_text::kLoginTitle, "/login"};
const Launcher kLogout{setup_text::kLogoutTitle, "/logout"};
const Launcher kChangePassword{setup_text::kChangePasswordTitle, "/changepassword"};

std::optional<std::string> DesktopFolder(const CSetupPlaces& places) {
    auto output = tool_run::Run(places, "xdg-user-dir", {"DESKTOP"});
    if (!output) return std::nullopt;
    // The tool ends its answer with a line break, which must not become part of the path.
    std::string folder = output->substr(0, output->find('\n'));
    struct stat status {};
    if (folder.empty() || folder.front() != '/' || ::stat(folder.c_str(), &status) != 0 ||
        !S_ISDIR(status.st_mode))
        return std::nullopt;
    return folder;
}

// The title is also the file name, so it may not hold a slash, and a changed title would keep the
// uninstall from finding launchers made under the old one.
std::string FileName(const Launcher& launcher) {
    return std::string(launcher.title) + ".desktop";
}

// Host and page are joined with nothing between them, so a page must begin with a slash, as
// "/login" does.
std::string EntryText(const Launcher& launcher) {
    return std::string("[Desktop Entry]\nType=Application\nName=") + launcher.title +
           "\nExec=xdg-open http://" + www::kPageHost + launcher.page +
           "\nIcon=web-browser\nTerminal=false\nCategories=Network;\n";
}

}  // namespace desktop_launchers
