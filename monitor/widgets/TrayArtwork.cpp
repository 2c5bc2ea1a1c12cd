/*
 * Paints the tray icons and the menu's toolbar strip in code, afresh on each call. TrayIcon draws
 * one globe at three sizes, coloured and marked by icon id. ToolbarStrip lays one cell per entry
 * of ToolbarCommands side by side, so a command's place in that list is also its picture's place
 * in the strip. The icons are pixmaps and need the GUI application to exist first.
 */
#include "monitor/widgets/TrayArtwork.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "monitor/core/TrayIconChooser.h"
#include "monitor/core/TrayMenu.h"
#include "ui/CoolMenuManager.h"

namespace trayartwork {

namespace {

// A globe in the look's colour; the unavailable look is crossed out, the active one has a spark.
QPixmap Globe(int size, int32_t iconId) {
    // Green stays for the connected look and for any id not named below.
    QColor fill(0x1f, 0x8f, 0x3f);
    if (iconId == CTrayIconChooser::kNotConnectedIcon) fill = QColor(0x80, 0x80, 0x80);
    if (iconId == CTrayIconChooser::kUnavailableIcon) fill = QColor(0x90, 0x90, 0xa0);
    if (iconId == CTrayIconChooser::kActiveIcon) fill = QColor(0x30, 0xc0, 0x50);
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // All shapes are given on a 16-unit grid. At size 32 the factor is 2 and the 13-unit globe
    // becomes 26 pixels wide; at 22 it is 1.375, which whole-number division would cut to 1.
    painter.scale(size / 16.0, size / 16.0);
    painter.setPen(QPen(QColor(0x20, 0x30, 0x40), 1));
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(5, 1.5, 6, 13));
    painter.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
    // Drawn after the globe so that the cross lies on top of it.
    if (iconId == CTrayIconChooser::kUnavailableIcon) {
        painter.setPen(QPen(QColor(0xd0, 0x10, 0x10), 2.5));
        painter.drawLine(QPointF(3, 3), QPointF(13, 13));
        painter.drawLine(QPointF(13, 3), QPointF(3, 13));
    }
    if (iconId == CTrayIconChooser::kActiveIcon) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xff, 0xd0, 0x00));
        painter.drawEllipse(QRectF(9, 0, 7, 7));
    }
    return pixmap;
}

// Draws inside one cell at the painter's origin and leaves pen and brush changed, so the caller
// saves and restores the painter. Edges are not smoothed, because blending with the mask colour
// would leave a fringe once that colour is made transparent. An unknown command leaves the cell
// blank.
void DrawCommand(QPainter& painter, int32_t command) {
    painter.setPen(QPen(Qt::black, 1));
    switch (command) {
        case traycommands::kProperties:
            painter.setBrush(QColor(0xff, 0xff, 0xe0));
            painter.drawRect(2, 1, 11, 12);
            painter.drawLine(4, 4, 11, 4);
            painter.drawLine(4, 7, 11, 7);
            painter.drawLine(4, 10, 9, 10);
            break;
        case traycommands::kClose:
            painter.setPen(QPen(QColor(0x80, 0, 0), 2));
            painter.drawLine(3, 3, 12, 12);
            painter.drawLine(12, 3, 3, 12);
            break;
        case traycommands::kStartServer:
            painter.setBrush(QColor(0, 0x90, 0));
            painter.drawPolygon(QPolygon({QPoint(4, 2), QPoint(12, 7), QPoint(4, 12)}));
            break;
        case traycommands::kStopServer:
            painter.setBrush(QColor(0xc0, 0, 0));
            painter.drawRect(3, 3, 9, 9);
            break;
        case traycommands::kAbout:
            painter.setBrush(QColor(0, 0, 0x90));
            painter.drawEllipse(2, 1, 12, 12);
            painter.setPen(QPen(Qt::white, 2));
            painter.drawLine(8, 6, 8, 11);
            painter.drawPoint(8, 3);
            break;
        case traycommands::kConnect:
        case traycommands::kDisconnect:
            painter.setBrush(QColor(0x60, 0x60, 0x60));
            painter.drawRect(1, 5, 5, 5);
            painter.drawRect(10, 5, 5, 5);
            // The boxes leave a gap from 6 to 10: Connect bridges it in green, Disconnect puts a
            // red stroke into it.
            painter.setPen(
                QPen(command == traycommands::kConnect ? QColor(0, 0x90, 0) : QColor(0xc0, 0, 0), 2));
            if (command == traycommands::kConnect)
                painter.drawLine(6, 7, 10, 7);
            else
                painter.drawLine(7, 4, 9, 11);
            break;
        default:
            break;
    }
}

}  // namespace

QIcon TrayIcon(int32_t iconId) {
    QIcon icon;
    for (int size : {16, 22, 32})
        icon.addPixmap(Globe(size, iconId));
    return icon;
}

std::span<const int32_t> ToolbarCommands() {
    // Static, so the returned span stays valid. A new command also needs its case in DrawCommand.
    static const int32_t kCommands[] = {traycommands::kProperties,  traycommands::kClose,
                                        traycommands::kStartServer, traycommands::kStopServer,
                                        traycommands::kAbout,       traycommands::kConnect,
                                        traycommands::kDisconnect};
    return kCommands;
}

QImage ToolbarStrip() {
    std::span<const int32_t> commands = ToolbarCommands();
    // Seven commands make a strip of 112 x 15. The format has no alpha, so the mask colour marks
    // the background.
    QImage strip(kToolbarImageSize.width() * static_cast<int>(commands.size()), kToolbarImageSize.height(),
                 QImage::Format_RGB32);
    strip.fill(CCoolMenuManager::kMaskColour);
    QPainter painter(&strip);
    for (size_t i = 0; i < commands.size(); ++i) {
        // Restoring undoes the shift; otherwise the offsets would add up, and the cell at index 2
        // would land at 48 instead of 32.
        painter.save();
        painter.translate(kToolbarImageSize.width() * static_cast<int>(i), 0);
        DrawCommand(painter, commands[i]);
        painter.restore();
    }
    return strip;
}

}  // namespace trayartwork
