/*
 * Builds the tray menu as plain data from a snapshot of the program's state, and looks up which
 * tool programs can be offered in it. The tools found go back in through the input, so composing a
 * menu does no file or registry search itself. The order of the appends is the order on screen,
 * and each group adds its own separator first.
 */
#include "monitor/core/TrayMenu.h"

#include <QSettings>
#include <filesystem>

#include "monitor/core/MonitorStrings.h"
#include "platform/Registry.h"
#include "shared/records/MonitorCodes.h"

namespace {

constexpr int32_t kGrayed = 0x0001;
constexpr int32_t kDefault = 0x1000;
constexpr const char* kFtpAppPath =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\FtpTrevallo.exe";

void AddItem(std::vector<TrayMenuEntry>& menu, int32_t command, uint32_t text, int32_t flags = 0) {
    menu.push_back({CPopupMenuItem{command, static_cast<int32_t>(text), flags, {}}, false, {}});
}

void AddSeparator(std::vector<TrayMenuEntry>& menu) {
    // An entry with every member at its default stands for a separator.
    menu.push_back({});
}

void AddLinkControls(std::vector<TrayMenuEntry>& menu, int32_t state) {
    // A link the engine computer does not dial itself (1 alone) is not this menu's to control.
    if ((state & kStateReachable) && !(state & kStateOwnLink)) return;
    // While dialling, Connect is grey and Disconnect stays live, so a dial can be broken off. An
    // unreachable engine greys both. With none of the four bits tested here set, both stay live.
    bool connectGrey = state & (kStateEngineUnreachable | kStateDialling | kStateReachable);
    bool idle = !(state & (kStateEngineUnreachable | kStateDialling | kStateReachable)) &&
                (state & kStateNotReachable);
    bool disconnectGrey = (state & kStateEngineUnreachable) || idle;
    AddSeparator(menu);
    AddItem(menu, traycommands::kConnect, monitorstrings::kConnect, connectGrey ? kGrayed : 0);
    AddItem(menu, traycommands::kDisconnect, monitorstrings::kDisconnect, disconnectGrey ? kGrayed : 0);
}

void AddClients(std::vector<TrayMenuEntry>& menu, const std::vector<TrayMenuClient>& clients) {
    for (size_t index = 0; index < clients.size(); ++index) {
        TrayMenuEntry entry;
        entry.isSubmenu = true;
        entry.item.text = clients[index].name;
        // Each client gets a block of 30 command numbers, so a chosen command tells both client
        // and item: item 5 of the second client becomes 1124 + 30 + 5 = 1159. Item ids must stay
        // within 0 to 29, or they run into the next client's block.
        int32_t base = traycommands::kFirstClientCommand +
                       traycommands::kCommandsPerClient * static_cast<int32_t>(index);
        // The item is taken by value, so adding the base leaves the caller's list as it was.
        for (CPopupMenuItem item : clients[index].items) {
            if (!item.IsSeparator()) item.command += base;
            entry.submenu.push_back(std::move(item));
        }
        menu.push_back(std::move(entry));
    }
}

}  // namespace

std::vector<TrayMenuEntry> ComposeTrayMenu(const TrayMenuInput& input) {
    monitorstrings::Register();
    std::vector<TrayMenuEntry> menu;
    // Exactly one of Properties and Status carries the default flag, and that one heads the menu.
    // The preference for Properties counts only in advanced mode; otherwise Status leads.
    bool propertiesFirst = input.advanced && input.propsByDefault;
    if (propertiesFirst) AddItem(menu, traycommands::kProperties, monitorstrings::kProperties, kDefault);
    AddItem(menu, traycommands::kStatus, monitorstrings::kStatus, propertiesFirst ? 0 : kDefault);
    if (input.advanced && !propertiesFirst)
        AddItem(menu, traycommands::kProperties, monitorstrings::kProperties);
    // An open dialog drops About, the link controls, the server commands and Close; Status, the
    // tools and the client submenus remain.
    if (!input.dialogOpen) {
        AddItem(menu, traycommands::kAbout, monitorstrings::kAbout);
        AddLinkControls(menu, input.state);
    }
    if (input.offerSharedConnection) {
        AddSeparator(menu);
        AddItem(menu, traycommands::kUseSharedConnection, monitorstrings::kUseSharedConnection);
    }
    // Tools and clients share one separator, added only when at least one of them follows.
    if (!input.tools.empty() || !input.clients.empty()) AddSeparator(menu);
    for (const TrayTool& tool : input.tools)
        menu.push_back({CPopupMenuItem{tool.command, 0, 0, tool.text}, false, {}});
    AddClients(menu, input.clients);
    if (!input.dialogOpen) {
        if (input.localEngine) {
            // Start and Stop are never live together: an unreachable engine is taken as one to
            // start, a reachable one as one to stop.
            bool unreachable = input.state & kStateEngineUnreachable;
            AddSeparator(menu);
            AddItem(menu, traycommands::kStartServer, monitorstrings::kStartServer,
                    unreachable ? 0 : kGrayed);
            AddItem(menu, traycommands::kStopServer, monitorstrings::kStopServer, unreachable ? kGrayed : 0);
        }
        AddSeparator(menu);
        AddItem(menu, traycommands::kClose, monitorstrings::kClose);
    }
    return menu;
}

std::vector<TrayTool> FindTrayTools(const std::string& programFolder) {
    monitorstrings::Register();
    std::vector<TrayTool> tools;
    std::filesystem::path wizard = std::filesystem::path(programFolder) / "Setwright";
    std::error_code error;
    // The error_code overload reports a failed lookup as false instead of throwing, so an
    // unreadable folder just means no wizard entry.
    if (std::filesystem::is_regular_file(wizard, error)) {
        QSettings ini(
            QString::fromStdString((std::filesystem::path(programFolder) / "Setwright.ini").string()),
            QSettings::IniFormat);
        QString title = ini.value("Custom/Title").toString();
        // A title from the ini file gets "..." appended here, while the built-in text is used as
        // it stands.
        tools.push_back(
            {traycommands::kSetwright,
             title.isEmpty() ? LoadString(monitorstrings::kSetwright) : title.toStdString() + "...",
             wizard.string()});
    }
    std::optional<std::string> ftp = registry::GetString(Hive::LocalMachine, kFtpAppPath, "");
    if (ftp && !ftp->empty())
        tools.push_back({traycommands::kFtpTrevallo, LoadString(monitorstrings::kFtpTrevallo), *ftp});
    return tools;
}
