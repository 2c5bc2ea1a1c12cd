// The program's pictures, drawn here rather than kept as files: the toolbar strip, the tree's icons,
// the About box pictures and the window icon.
#pragma once

#include <QIcon>
#include <QImage>
#include <QRgb>
#include <QSize>

#include <cstdint>
#include <span>

namespace artwork {

// The toolbar: one 16 x 15 image per non-zero command, on CCoolMenuManager::kMaskColour, in an
// image with a colour table (the key is applied to the table).
QImage ToolbarStrip();
std::span<const int32_t> ToolbarCommands();
inline constexpr QSize kToolbarImageSize{16, 15};
// Images of the same size for the lists' commands that have no buttons: the Users list's Disable
// and Enable, the Proxies list's Start and Stop, the Scheduler's New Maintenance Task, New FTP and Run.
QImage ListCommandStrip();
std::span<const int32_t> ListCommands();

// A tree node's icon by the item's icon id, or a dialog's by its own; a plain box for an id without a
// picture of its own.
QIcon TreeIcon(int32_t iconId);
// The node that stands for a whole engine.
inline constexpr int32_t kEngineIconId = 0;

// The About box pictures (ids 228 and 163), drawn on kPictureKey.
inline constexpr QRgb kPictureKey = 0xFFFF00FF;
QImage AboutPicture(int32_t id);

QIcon ProgramIcon();

}  // namespace artwork
