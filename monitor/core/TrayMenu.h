// The tray menu's entries for a moment's state: the program's own commands, the tools found on this
// computer and one submenu per menu-link client. Free of widgets: the tray shows what this returns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/PopupMenuItem.h"

namespace traycommands {
constexpr int32_t kProperties = 1036;
constexpr int32_t kClose = 1037;
constexpr int32_t kConnect = 1040;
constexpr int32_t kDisconnect = 1041;
constexpr int32_t kAbout = 1042;
constexpr int32_t kStatus = 1043;
constexpr int32_t kStartServer = 1044;
constexpr int32_t kStopServer = 1045;
constexpr int32_t kSetwright = 1046;
constexpr int32_t kFtpTrevallo = 1047;
constexpr int32_t kUseSharedConnection = 1049;
constexpr int32_t kFirstClientCommand = 1124;
constexpr int32_t kCommandsPerClient = 30;
}  // namespace traycommands

// One entry: an item, or a submenu (a client's) titled with the item's text.
struct TrayMenuEntry {
    CPopupMenuItem item;
    bool isSubmenu = false;
    std::vector<CPopupMenuItem> submenu;
};

// A tool program the menu starts: its command, text and where it lies.
struct TrayTool {
    int32_t command = 0;
    std::string text;
    std::string path;
};

struct TrayMenuClient {
    std::string name;
    std::vector<CPopupMenuItem> items;  // command = the item's id
};

struct TrayMenuInput {
    int32_t state = 4;
    bool advanced = false;
    bool propsByDefault = false;
    bool localEngine = false;
    bool offerSharedConnection = false;
    bool dialogOpen = false;
    std::vector<TrayTool> tools;
    std::vector<TrayMenuClient> clients;
};

std::vector<TrayMenuEntry> ComposeTrayMenu(const TrayMenuInput& input);

// The tools present beside the program: Setwright (titled from its "Setwright.ini") and FTP
// Trevallo (by its App Paths value).
std::vector<TrayTool> FindTrayTools(const std::string& programFolder);
