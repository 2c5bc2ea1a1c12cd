// The monitor program's pictures, drawn here rather than kept as files: one tray icon per icon id
// and the toolbar strip whose images stand beside the menu's commands.
#pragma once

#include <QIcon>
#include <QImage>
#include <QSize>
#include <cstdint>
#include <span>

namespace trayartwork {

// 16 x 16 (and 32 x 32 for panels that scale) for ids 99, 105, 106 and 107; a plain globe for any
// other id.
QIcon TrayIcon(int32_t iconId);

// One 16 x 15 image per command of ToolbarCommands(), on CCoolMenuManager::kMaskColour.
QImage ToolbarStrip();
std::span<const int32_t> ToolbarCommands();
inline constexpr QSize kToolbarImageSize{16, 15};

}  // namespace trayartwork
