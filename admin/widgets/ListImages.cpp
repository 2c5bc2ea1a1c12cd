/*
 * Draws the small row pictures of the lists and finds the picture of a file by its name. The image
 * functions by number share one path: Kept looks in the function's own map and calls the matching
 * Draw function only for a number not seen before. A drawing is either a coloured disc with a
 * letter or, for the progress of a request, a pie. FileImage takes no part in this and asks the
 * file-type icons and the application's style at each call.
 */
#include "admin/widgets/ListImages.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

#include "admin/widgets/FileTypeIcons.h"

namespace listimages {

namespace {

// A white letter on a disc of the given colour, with an outline in a darker shade of it. The disc
// is 14 pixels wide from (1, 1), which leaves a one-pixel margin for the outline in the 16-pixel
// picture.
QIcon Badge(QColor colour, QChar letter) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(colour.darker(150));
    p.drawEllipse(1, 1, 14, 14);
    QFont font = p.font();
    font.setPixelSize(10);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString(letter));
    return QIcon(pixmap);
}

// A pie filled by sixteenths: 13 empty, 29 full.
QIcon Progress(int32_t number) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0, 90, 0));
    p.setBrush(Qt::white);
    p.drawEllipse(1, 1, 14, 14);
    p.setBrush(QColor(40, 170, 40));
    int sixteenths = number - 13;
    // Qt counts pie angles in sixteenths of a degree, so 90 * 16 starts at twelve o'clock, a
    // negative span runs clockwise, and 360 units are 22.5 degrees, one sixteenth of the circle.
    // Number 21 gives 8 sixteenths, a span of -2880, which is the right half. At 13 nothing is
    // drawn over the white disc.
    if (sixteenths > 0) p.drawPie(1, 1, 14, 14, 90 * 16, -sixteenths * 360);
    return QIcon(pixmap);
}

QIcon DrawRequestImage(int32_t number) {
    // The progress range is taken out first, so the switch sees only numbers below 13 or above 29;
    // those above, like negative ones, get a null icon.
    if (number >= 13 && number <= 29) return Progress(number);
    switch (number) {
        case 0:
            return Badge(QColor(30, 100, 200), 'W');  // a web request
        case 1:
        case 6:
            return Badge(QColor(120, 60, 170), 'P');  // prefetch
        case 2:
            return Badge(QColor(90, 90, 90), 'T');  // a tunnel
        case 3:
        case 5:
            return Badge(QColor(200, 120, 0), 'S');  // scheduler
        case 4:
            return Badge(QColor(60, 130, 60), 'C');  // a client computer
        case 7:
            return Badge(QColor(0, 130, 130), 'U');  // a user
        case 8:
            return Badge(QColor(180, 40, 40), 'U');
        case 9:
        case 11:
        case 12:
            return Badge(QColor(160, 130, 0), 'L');  // an encrypted tunnel
        case 10:
            return Badge(QColor(0, 150, 90), 'A');  // answered here
        default:
            return {};
    }
}

// Unlike the request and scheduler pictures, an unknown number still gets a badge here, the same
// as number 2.
QIcon DrawClientImage(int32_t number) {
    switch (number) {
        case 0:
            return Badge(QColor(0, 130, 130), 'U');
        case 1:
            return Badge(QColor(90, 150, 150), 'K');
        case 3:
            return Badge(QColor(120, 60, 170), 'E');
        default:
            return Badge(QColor(60, 130, 60), 'C');
    }
}

QIcon DrawUserImage(int32_t number) {
    return number == 1 ? Badge(QColor(150, 150, 150), 'X') : Badge(QColor(0, 130, 130), 'U');
}

QIcon DrawProxyImage(int32_t number) {
    switch (number) {
        case 1:
            return Badge(QColor(150, 150, 150), 'X');  // stopped
        case 2:
            return Badge(QColor(200, 120, 0), 'D');
        case 3:
            return Badge(QColor(190, 170, 140), 'D');
        case 4:
            return Badge(QColor(160, 130, 0), 'L');  // encrypted towards the server
        case 5:
            return Badge(QColor(0, 130, 130), 'L');  // encrypted from the client
        case 6:
            return Badge(QColor(120, 60, 170), 'L');  // both
        case 7:
            return Badge(QColor(30, 100, 200), 'W');
        default:
            return Badge(QColor(40, 150, 60), 'S');  // running
    }
}

QIcon DrawSchedulerImage(int32_t number) {
    switch (number) {
        case 0:
            return Badge(QColor(30, 100, 200), 'T');
        case 1:
            return Badge(QColor(120, 120, 120), 'D');
        case 2:
            return Badge(QColor(150, 150, 150), 'X');
        case 3:
            return Badge(QColor(150, 150, 150), '-');
        case 4:
            return Badge(QColor(40, 150, 40), QChar(0x2713));
        case 5:
            return Badge(QColor(190, 40, 40), '!');
        case 6:
            return Badge(QColor(200, 120, 0), 'M');
        default:
            return {};
    }
}

// Drawn once per number: each row's paint and size asks again.
QIcon Kept(std::map<int32_t, QIcon>& kept, int32_t number, QIcon (*draw)(int32_t)) {
    auto found = kept.find(number);
    // A null icon from an unknown number is kept too, so it is not looked for again.
    if (found == kept.end()) found = kept.emplace(number, draw(number)).first;
    return found->second;
}

}  // namespace

QIcon RequestImage(int32_t number) {
    // Each function needs a map of its own because the numbers overlap: 0 is a 'W' here and a 'U'
    // in ClientImage.
    static std::map<int32_t, QIcon> kept;
    return Kept(kept, number, DrawRequestImage);
}

QIcon ClientImage(int32_t number) {
    static std::map<int32_t, QIcon> kept;
    return Kept(kept, number, DrawClientImage);
}

QIcon UserImage(int32_t number) {
    static std::map<int32_t, QIcon> kept;
    return Kept(kept, number, DrawUserImage);
}

QIcon ProxyImage(int32_t number) {
    static std::map<int32_t, QIcon> kept;
    return Kept(kept, number, DrawProxyImage);
}

QIcon SchedulerImage(int32_t number) {
    static std::map<int32_t, QIcon> kept;
    return Kept(kept, number, DrawSchedulerImage);
}

QIcon FileImage(const std::string& name) {
    QStyle* style = QApplication::style();
    if (!name.empty() && name.back() == '/') return style->standardIcon(QStyle::SP_DirIcon);
    // The query and fragment are cut before the slash and the dot are looked for, as they may
    // contain both. "docs/pic.gif?from=/a.png" becomes "docs/pic.gif", then "pic.gif", then
    // ".gif"; without the cut it would end as ".png". If neither mark is found, substr takes the
    // whole name.
    std::string file = name.substr(0, name.find_first_of("?#"));
    size_t slash = file.rfind('/');
    if (slash != std::string::npos) file = file.substr(slash + 1);
    size_t dot = file.rfind('.');
    // The extension keeps its dot, and a name without one asks for the empty extension.
    std::string extension = dot == std::string::npos ? std::string() : file.substr(dot);
    QIcon icon = CFileTypeIcons::Program().Icon(extension);
    return icon.isNull() ? style->standardIcon(QStyle::SP_FileIcon) : icon;
}

}  // namespace listimages
