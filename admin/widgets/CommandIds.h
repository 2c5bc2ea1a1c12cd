// The command ids of the main window, its toolbar and menus.
#pragma once

#include <cstdint>

namespace cmd {
constexpr int32_t kDelete = 32777;
constexpr int32_t kEdit = 32780;
constexpr int32_t kNew = 32781;
constexpr int32_t kAutoArrange = 32793;
constexpr int32_t kSelectAll = 32795;
constexpr int32_t kInvertSelection = 32796;
constexpr int32_t kConnect = 32797;
constexpr int32_t kDisconnect = 32798;
constexpr int32_t kOptions = 32801;
constexpr int32_t kHelpSelected = 32804;
constexpr int32_t kAlwaysOnTop = 32806;
constexpr int32_t kOverview = 32858;
constexpr int32_t kContextMenu = 32919;
constexpr int32_t kAbout = 57664;
constexpr int32_t kExit = 57665;
constexpr int32_t kHelpTopics = 57667;
constexpr int32_t kNextPane = 57680;
constexpr int32_t kPreviousPane = 57681;
constexpr int32_t kFirstRecentServer = 57616;
// Context-menu commands from this id on belong to the right pane.
constexpr int32_t kFirstPaneCommand = 1024;
constexpr int32_t kStartProxies = 1050;
constexpr int32_t kStopProxies = 1051;
constexpr int32_t kEnableUsers = 1062;
constexpr int32_t kDisableUsers = 1063;
// The Scheduler list's own commands (their menu images are drawn with the toolbar's).
constexpr int32_t kRunTask = 1029;
constexpr int32_t kNewFtpTask = 1030;
constexpr int32_t kNewMaintenanceTask = 1031;
}  // namespace cmd
