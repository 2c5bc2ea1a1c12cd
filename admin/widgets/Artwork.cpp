/*
 * Draws the program's icons and pictures in code from a small set of glyphs. Tables pair a command
 * or an icon number with a glyph and an ink, and Draw turns that pair into shapes. The toolbar and
 * list strips and the About pictures go through Indexed, which marks the background with a key
 * colour; tree and program icons use real transparency instead. A strip and its command list come
 * from the same table, so a new entry changes both together.
 */
#include "admin/widgets/Artwork.h"

#include <QPainter>
#include <QPainterPath>

#include <functional>
#include <vector>

#include "admin/widgets/CommandIds.h"
#include "ui/CoolMenuManager.h"

namespace artwork {
namespace {

// Each value needs a case in Draw. kBox also stands in where no picture is looked up: in the
// separators, which are not drawn, and for unknown icon numbers in TreeIcon.
enum class Glyph {
    kBox,
    kScreen,
    kPulse,
    kGauge,
    kPeople,
    kPerson,
    kReport,
    kServer,
    kFunnel,
    kGlobe,
    kBan,
    kCheck,
    kDatabase,
    kArrowDown,
    kDisk,
    kClock,
    kGear,
    kKey,
    kPhone,
    kNetwork,
    kPlug,
    kUnplug,
    kPencil,
    kNew,
    kCross,
    kQuestion,
    kBook,
    kInfo,
    kDoor,
    kOptions,
    kEngine,
    kService,
    kNewService,
    kAddresses,
    kPlay,
    kStop,
};

// Draws one glyph into a 16 x 16 cell (the toolbar's 16 x 15 cells clip the last row).
void Draw(QPainter& p, Glyph glyph, QColor ink) {
    const QColor dark = ink.darker(170);
    // Every glyph starts with a thin dark outline and a fill in its ink; the cases change this
    // where needed. The changes stay in the painter, so a caller that draws several glyphs must
    // save and restore it around each.
    p.setPen(QPen(dark, 1));
    p.setBrush(ink);
    switch (glyph) {
        case Glyph::kBox:
            p.drawRect(3, 3, 9, 9);
            break;
        case Glyph::kScreen:
            p.drawRect(1, 2, 13, 9);
            p.fillRect(3, 4, 10, 6, Qt::white);
            p.drawLine(7, 12, 7, 13);
            p.drawLine(4, 14, 11, 14);
            break;
        case Glyph::kPulse:
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(ink, 2));
            p.drawPolyline(QPolygon({{0, 8}, {4, 8}, {6, 3}, {9, 13}, {11, 8}, {15, 8}}));
            break;
        case Glyph::kGauge:
            // Qt counts angles in sixteenths of a degree, counterclockwise from three o'clock. 180
            // * 16 is therefore the upper half of the circle, which ends at y = 10, where the
            // needle starts.
            p.drawPie(1, 3, 14, 14, 0, 180 * 16);
            p.setPen(QPen(Qt::white, 2));
            p.drawLine(8, 10, 12, 5);
            break;
        case Glyph::kPeople:
            p.drawEllipse(1, 2, 5, 5);
            p.drawRect(0, 8, 7, 6);
            // The second figure is drawn later and in a lighter ink, so it covers the edge of the
            // first and stands apart from it.
            p.setBrush(ink.lighter(140));
            p.drawEllipse(8, 3, 5, 5);
            p.drawRect(7, 9, 8, 6);
            break;
        case Glyph::kPerson:
            p.drawEllipse(5, 1, 6, 6);
            p.drawRoundedRect(3, 8, 10, 7, 2, 2);
            break;
        case Glyph::kReport:
            p.setBrush(Qt::white);
            p.drawRect(2, 1, 11, 14);
            p.fillRect(4, 9, 2, 5, ink);
            p.fillRect(7, 5, 2, 9, ink);
            p.fillRect(10, 7, 2, 7, ink);
            break;
        case Glyph::kServer:
        case Glyph::kEngine:
            p.drawRect(3, 1, 10, 14);
            p.setPen(QPen(Qt::white, 1));
            p.drawLine(5, 4, 10, 4);
            p.drawLine(5, 7, 10, 7);
            // The lamp is the only difference between the two: green for the engine, yellow for a
            // server.
            p.fillRect(5, 11, 2, 2, glyph == Glyph::kEngine ? QColor(Qt::green) : QColor(Qt::yellow));
            break;
        case Glyph::kFunnel:
            p.drawPolygon(QPolygon({{1, 2}, {14, 2}, {9, 8}, {9, 14}, {6, 12}, {6, 8}}));
            break;
        case Glyph::kGlobe:
            p.drawEllipse(1, 1, 13, 13);
            // The brush goes off before the narrow ellipse, which would otherwise fill over the
            // globe instead of drawing a meridian on it.
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(Qt::white, 1));
            p.drawEllipse(5, 1, 5, 13);
            p.drawLine(1, 7, 14, 7);
            break;
        case Glyph::kBan:
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(ink, 2));
            p.drawEllipse(2, 2, 11, 11);
            p.drawLine(4, 4, 11, 11);
            break;
        case Glyph::kCheck:
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(ink, 3));
            p.drawPolyline(QPolygon({{2, 8}, {6, 12}, {13, 3}}));
            break;
        case Glyph::kDatabase:
            p.drawRect(2, 4, 11, 9);
            p.drawEllipse(2, 1, 11, 5);
            p.drawEllipse(2, 10, 11, 5);
            break;
        case Glyph::kArrowDown:
            p.drawPolygon(QPolygon({{5, 1}, {10, 1}, {10, 7}, {14, 7}, {7, 14}, {1, 7}, {5, 7}}));
            break;
        case Glyph::kDisk:
            p.drawRect(1, 4, 14, 8);
            p.fillRect(3, 9, 3, 1, Qt::green);
            p.drawLine(8, 9, 12, 9);
            break;
        case Glyph::kClock:
            p.setBrush(Qt::white);
            p.drawEllipse(1, 1, 13, 13);
            p.setPen(QPen(ink, 2));
            p.drawLine(7, 7, 7, 3);
            p.drawLine(7, 7, 11, 8);
            break;
        case Glyph::kGear:
            // Four bars through the centre, turned by 0, 45, 90 and 135 degrees, give eight teeth.
            // Without save and restore, each turn and shift would add to the one before.
            for (int i = 0; i < 4; ++i) {
                p.save();
                p.translate(7.5, 7.5);
                p.rotate(45 * i);
                p.drawRect(-1, -7, 2, 14);
                p.restore();
            }
            p.drawEllipse(3, 3, 9, 9);
            p.setBrush(Qt::white);
            p.drawEllipse(6, 6, 3, 3);
            break;
        case Glyph::kKey:
            p.drawEllipse(1, 4, 7, 7);
            p.drawRect(7, 6, 8, 2);
            p.drawRect(11, 8, 2, 3);
            p.setBrush(Qt::white);
            p.drawEllipse(3, 6, 2, 2);
            break;
        case Glyph::kPhone:
            p.drawRoundedRect(1, 3, 14, 4, 2, 2);
            p.drawRect(4, 7, 8, 7);
            p.fillRect(6, 9, 4, 3, Qt::white);
            break;
        case Glyph::kNetwork:
            p.setPen(QPen(dark, 1));
            // The lines come first so that the three circles cover their ends.
            p.drawLine(3, 3, 12, 3);
            p.drawLine(3, 3, 7, 12);
            p.drawLine(12, 3, 7, 12);
            p.drawEllipse(0, 0, 5, 5);
            p.drawEllipse(10, 0, 5, 5);
            p.drawEllipse(5, 10, 5, 5);
            break;
        case Glyph::kPlug:
        case Glyph::kUnplug: {
            // Integer division makes gap / 2 equal 1 for the unplugged form. The left body then
            // shrinks from 5 to 4 wide, the right one starts at 10 instead of 9, and the prongs
            // run from 5 to 10 instead of 6 to 9.
            int gap = glyph == Glyph::kUnplug ? 3 : 0;
            p.drawRect(1, 5, 5 - gap / 2, 5);
            p.drawLine(0, 7, 1, 7);
            p.drawRect(9 + gap / 2, 4, 5, 7);
            p.drawLine(6 - gap / 2, 6, 9 + gap / 2, 6);
            p.drawLine(6 - gap / 2, 9, 9 + gap / 2, 9);
            break;
        }
        case Glyph::kPencil:
            p.drawPolygon(QPolygon({{10, 1}, {14, 5}, {5, 14}, {1, 14}, {1, 10}}));
            break;
        case Glyph::kNew:
            p.setBrush(Qt::white);
            p.drawRect(2, 1, 10, 13);
            p.setPen(QPen(ink, 2));
            p.drawLine(10, 8, 10, 14);
            p.drawLine(7, 11, 13, 11);
            break;
        case Glyph::kCross:
            p.setPen(QPen(ink, 3));
            p.drawLine(3, 3, 12, 12);
            p.drawLine(12, 3, 3, 12);
            break;
        case Glyph::kQuestion:
        case Glyph::kInfo: {
            p.drawEllipse(1, 1, 13, 13);
            p.setPen(Qt::white);
            QFont font = p.font();
            // A size in pixels keeps the sign within the 16-pixel cell whatever the screen's
            // resolution; a size in points would grow with it.
            font.setPixelSize(11);
            font.setBold(true);
            p.setFont(font);
            p.drawText(QRect(1, 1, 14, 14), Qt::AlignCenter, glyph == Glyph::kQuestion ? "?" : "i");
            break;
        }
        case Glyph::kBook:
            p.drawRect(2, 1, 11, 13);
            p.fillRect(4, 2, 1, 11, Qt::white);
            break;
        case Glyph::kDoor:
            p.drawRect(3, 1, 9, 14);
            p.fillRect(9, 8, 2, 2, Qt::yellow);
            break;
        case Glyph::kService:
        case Glyph::kNewService:
            // A box with a socket in front: something that listens.
            p.drawRect(1, 2, 10, 12);
            p.setBrush(Qt::white);
            p.drawEllipse(3, 5, 5, 5);
            // A new service gets a blue plus at the lower right, an existing one a green lamp.
            if (glyph == Glyph::kNewService) {
                p.setPen(QPen(QColor(0x1E, 0x90, 0xFF), 2));
                p.drawLine(13, 8, 13, 15);
                p.drawLine(10, 12, 15, 12);
            } else {
                p.fillRect(12, 6, 3, 3, Qt::green);
            }
            break;
        case Glyph::kAddresses:
            // Address tags handed down a line.
            p.drawLine(3, 1, 3, 14);
            p.drawRect(5, 1, 9, 3);
            p.drawRect(5, 6, 9, 3);
            p.drawRect(5, 11, 9, 3);
            break;
        case Glyph::kPlay:
            p.drawPolygon(QPolygon({{3, 1}, {13, 7}, {3, 13}}));
            break;
        case Glyph::kStop:
            p.drawRect(3, 2, 10, 10);
            break;
        case Glyph::kOptions:
            p.drawRect(1, 3, 14, 2);
            p.drawRect(1, 10, 14, 2);
            p.setBrush(Qt::white);
            p.drawRect(4, 1, 3, 6);
            p.drawRect(9, 8, 3, 6);
            break;
    }
}

// One entry of a strip. For a separator the glyph and ink are fillers that Strip skips.
struct ToolbarButton {
    int32_t command;
    Glyph glyph;
    QRgb ink;
};

// The toolbar's buttons in order; separators are command 0.
constexpr ToolbarButton kButtons[] = {
    {cmd::kConnect, Glyph::kPlug, 0xFF2E8B57},
    {cmd::kDisconnect, Glyph::kUnplug, 0xFFB22222},
    {0, Glyph::kBox, 0},
    {cmd::kEdit, Glyph::kPencil, 0xFFDAA520},
    {cmd::kNew, Glyph::kNew, 0xFF1E90FF},
    {cmd::kDelete, Glyph::kCross, 0xFFCC2222},
    {0, Glyph::kBox, 0},
    {cmd::kOptions, Glyph::kOptions, 0xFF4060A0},
    {0, Glyph::kBox, 0},
    {cmd::kHelpTopics, Glyph::kQuestion, 0xFF2060C0},
    {cmd::kOverview, Glyph::kBook, 0xFF8B4513},
    {0, Glyph::kBox, 0},
    {cmd::kHelpSelected, Glyph::kQuestion, 0xFF20A060},
    {cmd::kAbout, Glyph::kInfo, 0xFF3070D0},
    {cmd::kExit, Glyph::kDoor, 0xFF8B5A2B},
};

// The lists' commands that have menu items but no buttons.
constexpr ToolbarButton kListButtons[] = {
    {cmd::kDisableUsers, Glyph::kBan, 0xFFC02020},        {cmd::kEnableUsers, Glyph::kCheck, 0xFF20A040},
    {cmd::kStartProxies, Glyph::kPlay, 0xFF20A040},       {cmd::kStopProxies, Glyph::kStop, 0xFFC02020},
    {cmd::kNewMaintenanceTask, Glyph::kGear, 0xFF707070}, {cmd::kNewFtpTask, Glyph::kGlobe, 0xFF2E8B57},
    {cmd::kRunTask, Glyph::kClock, 0xFF1E90FF},
};

// One icon number with its picture. Several numbers may share a glyph and differ only in the ink.
struct TreePicture {
    int32_t iconId;
    Glyph glyph;
    QRgb ink;
};

// Searched by number, so the order is free as long as no number occurs twice. With a duplicate,
// the later entry would win, because TreeIcon does not stop at the first match.
constexpr TreePicture kTreePictures[] = {
    {kEngineIconId, Glyph::kEngine, 0xFF505A70},
    {183, Glyph::kScreen, 0xFF3A6EA5},     // Monitor
    {133, Glyph::kPulse, 0xFFD03030},      // Activity
    {134, Glyph::kGauge, 0xFF2E8B57},      // Performance
    {273, Glyph::kPeople, 0xFF4682B4},     // Current Users
    {247, Glyph::kReport, 0xFF1E6FD0},     // WWW Site Reports
    {249, Glyph::kReport, 0xFF2EA050},     // WWW User Reports
    {5024, Glyph::kServer, 0xFF606878},    // Servers
    {213, Glyph::kPeople, 0xFF8A5CC0},     // Users and Groups
    {214, Glyph::kPerson, 0xFF3A7BD5},     // Users
    {218, Glyph::kPeople, 0xFFC07830},     // Groups
    {174, Glyph::kFunnel, 0xFF8060B0},     // Filtering
    {175, Glyph::kGlobe, 0xFF2A80C0},      // Site Filter Settings, Ad Sites
    {177, Glyph::kDatabase, 0xFFB08030},   // Ad Database
    {155, Glyph::kBan, 0xFFD02020},        // Banned Sites
    {278, Glyph::kCheck, 0xFF20A040},      // Approved Sites
    {274, Glyph::kArrowDown, 0xFF3090D0},  // Prefetch
    {5022, Glyph::kBan, 0xFFE07010},       // Don't Prefetch Sites
    {150, Glyph::kDisk, 0xFF707070},       // Storage
    {280, Glyph::kBan, 0xFF9030B0},        // Don't Cache Sites
    {139, Glyph::kClock, 0xFF2060B0},      // Scheduler
    {135, Glyph::kGear, 0xFF607080},       // Administration
    {168, Glyph::kKey, 0xFFC8A020},        // Login
    {152, Glyph::kPhone, 0xFF404040},      // Dialer
    {169, Glyph::kNetwork, 0xFF2A9090},    // IP Ranges
    // Dialogs' captions and buttons.
    {215, Glyph::kPerson, 0xFF3A7BD5},   // User Properties
    {217, Glyph::kPeople, 0xFFC07830},   // User Group
    {276, Glyph::kBan, 0xFFD02020},      // Banned Site
    {279, Glyph::kCheck, 0xFF20A040},    // Approved Site
    {281, Glyph::kBan, 0xFF9030B0},      // Don't Cache Site
    {5023, Glyph::kBan, 0xFFE07010},     // Dont Prefetch Site
    {284, Glyph::kFunnel, 0xFF2A80C0},   // Filter from Site, Exclude Sites or URLs
    {5027, Glyph::kPerson, 0xFF2E8B57},  // Assume User
    {5028, Glyph::kPeople, 0xFF8A5CC0},  // Apply To

    // The proxy services' dialogs.
    {5025, Glyph::kService, 0xFF4A6A90},     // any service
    {136, Glyph::kGlobe, 0xFF1E8050},        // WWW
    {5029, Glyph::kAddresses, 0xFFC07820},   // DHCP
    {5026, Glyph::kNewService, 0xFF4A6A90},  // New Proxy Server
};

// Paints on a true-colour image filled with the key, then keeps the few colours in a table, so the
// key is one entry of it. Antialiasing stays off: every pixel is either the key or a drawn colour.
QImage Indexed(QSize size, QRgb key, const std::function<void(QPainter&)>& paint) {
    QImage image(size, QImage::Format_RGB32);
    // Everything the painter leaves untouched keeps the key. Ink equal to the key could not be
    // told from the background, so the glyphs' colours must differ from it.
    image.fill(key);
    {
        // The inner block ends the painter before the image is converted; an image should not be
        // read while a painter is still active on it.
        QPainter p(&image);
        paint(p);
    }
    // Dithering is avoided because it could replace flat areas with a pattern of neighbouring
    // colours, and the key must stay one exact colour.
    return image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
}

// One image per button that has a command, left to right.
QImage Strip(std::span<const ToolbarButton> buttons) {
    // The images are counted first, since the strip's width must be known before anything is
    // drawn. The main toolbar's fifteen entries include four separators and so give eleven images.
    int images = 0;
    for (const ToolbarButton& b : buttons)
        images += b.command != 0;
    QSize size(kToolbarImageSize.width() * images, kToolbarImageSize.height());
    return Indexed(size, CCoolMenuManager::kMaskColour, [buttons](QPainter& p) {
        int x = 0;
        for (const ToolbarButton& b : buttons) {
            // A separator takes no cell: x does not move on, and the next image follows directly.
            if (b.command == 0) continue;
            p.save();
            // The clip is set before the shift, while x still counts from the strip's left edge;
            // afterwards it would be shifted twice. It keeps a glyph from running into its
            // neighbour's cell.
            p.setClipRect(QRect(QPoint(x, 0), kToolbarImageSize));
            p.translate(x, 0);
            Draw(p, b.glyph, QColor::fromRgb(b.ink));
            p.restore();
            x += kToolbarImageSize.width();
        }
    });
}

// Separators stay in this list as 0, unlike in the strip. The image for a command is therefore
// found by counting the nonzero commands before it, not by its index here: in the main toolbar,
// kEdit has index 3 but image 2.
std::vector<int32_t> CommandsOf(std::span<const ToolbarButton> buttons) {
    std::vector<int32_t> commands;
    for (const ToolbarButton& b : buttons)
        commands.push_back(b.command);
    return commands;
}

}  // namespace

QImage ToolbarStrip() {
    return Strip(kButtons);
}

std::span<const int32_t> ToolbarCommands() {
    // The returned span only points at the commands, so they must outlive the call. The static
    // list is built at the first call and kept until the program ends.
    static const std::vector<int32_t> commands = CommandsOf(kButtons);
    return commands;
}

QImage ListCommandStrip() {
    return Strip(kListButtons);
}

std::span<const int32_t> ListCommands() {
    // Static for the same reason as in ToolbarCommands. This table has no separators, so a
    // command's index is also the index of its image in ListCommandStrip.
    static const std::vector<int32_t> commands = CommandsOf(kListButtons);
    return commands;
}

// An unknown number is no error: it gives a grey box, so a missing table entry shows up in the
// window instead of failing.
QIcon TreeIcon(int32_t iconId) {
    Glyph glyph = Glyph::kBox;
    QRgb ink = 0xFF808080;
    for (const TreePicture& t : kTreePictures) {
        if (t.iconId == iconId) {
            glyph = t.glyph;
            ink = t.ink;
        }
    }
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        // Smoothing is possible here because the pixmap has an alpha channel; half-covered edge
        // pixels blend with any background, whereas beside a key colour they would leave a fringe.
        p.setRenderHint(QPainter::Antialiasing);
        Draw(p, glyph, QColor::fromRgb(ink));
    }
    return QIcon(pixmap);
}

QImage AboutPicture(int32_t id) {
    // Only 228 selects the emblem; any other number gives the badge.
    if (id == 228) {
        // A fern frond: the program's emblem.
        return Indexed(QSize(64, 64), kPictureKey, [](QPainter& p) {
            QColor stem(0x2E, 0x6B, 0x2E);
            p.setPen(QPen(stem, 2));
            p.drawLine(32, 60, 32, 6);
            // The stem needed a pen, but the leaves are fills without an outline.
            p.setPen(Qt::NoPen);
            // Seven pairs of leaves climb the stem, shorter and redder towards the top. The first
            // has y = 50 and a reach of 24, the last y = 14 and a reach of 6. Each right leaf sits
            // two pixels above its left one.
            for (int i = 0; i < 7; ++i) {
                int y = 50 - i * 6;
                int reach = 24 - i * 3;
                p.setBrush(QColor(0x3C + i * 12, 0x9A, 0x3C));
                p.drawEllipse(QRect(32 - reach, y - 3, reach, 6));
                p.drawEllipse(QRect(33, y - 5, reach, 6));
            }
        });
    }
    // The maker's badge.
    return Indexed(QSize(96, 32), kPictureKey, [](QPainter& p) {
        p.setPen(QPen(QColor(0x20, 0x30, 0x60), 2));
        p.setBrush(QColor(0x30, 0x60, 0xB0));
        // The one-pixel margin leaves room for the two-pixel outline within the 96 x 32 image.
        // Outside the rounded corners the key remains, so they come out transparent.
        p.drawRoundedRect(1, 1, 93, 29, 6, 6);
        p.setPen(Qt::white);
        QFont font = p.font();
        font.setPixelSize(16);
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRect(0, 0, 96, 32), Qt::AlignCenter, "Quobrel");
    });
}

QIcon ProgramIcon() {
    QIcon icon;
    // Each size is drawn anew from the shapes rather than enlarged from a small picture, so edges
    // stay sharp.
    for (int side : {16, 32, 48}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // Draw works in a 16 x 16 cell, so the painter is scaled to fit: for 48 the factor is 3,
        // which also makes a one-unit line three pixels wide.
        p.scale(side / 16.0, side / 16.0);
        Draw(p, Glyph::kGlobe, QColor(0x2E, 0x8B, 0x57));
        // The painter would otherwise live until the end of the loop's pass, and the pixmap would
        // be handed to the icon while still being painted on.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace artwork
