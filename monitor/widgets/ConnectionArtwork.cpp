/*
 * Paints the program's pictures in code with QPainter. The state picture is a computer, a globe
 * and a link between them, varied by icon id; the emblem is the connected state picture enlarged,
 * so a change to the drawing shows up there too. Banner and emblem are painted in RGB and
 * converted at the end to an indexed format, which supplies their colour table.
 */
#include "monitor/widgets/ConnectionArtwork.h"

#include <QFont>
#include <QPainter>
#include <cmath>
#include <iterator>
#include <numbers>

#include "monitor/core/ConnectionModel.h"

namespace connectionartwork {

namespace {

// The frame's place in the dial animation's first half (0 to 10), or -1 when the id is none.
int DialStep(int32_t iconId) {
    // The first match wins, so an id that appears again later in the table keeps its earlier
    // place. The table must have at least eleven entries.
    const auto* frames = CConnectionModel::kDialFrames;
    for (int i = 0; i <= 10; ++i)
        if (frames[i] == iconId) return i;
    return -1;
}

void DrawComputer(QPainter& painter) {
    painter.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
    painter.setBrush(QColor(0xd8, 0xd8, 0xd0));
    // The half-pixel coordinates centre a one-pixel pen on whole pixels, which keeps the outlines
    // sharp under antialiasing.
    painter.drawRect(QRectF(1.5, 17.5, 12, 9));
    painter.setBrush(QColor(0x20, 0x50, 0x90));
    painter.drawRect(QRectF(3.5, 19.5, 8, 5));
    painter.setBrush(QColor(0xd8, 0xd8, 0xd0));
    painter.drawRect(QRectF(0.5, 27.5, 14, 3));
}

void DrawGlobe(QPainter& painter, const QColor& fill) {
    painter.setPen(QPen(QColor(0x20, 0x30, 0x40), 1));
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(15.5, 1.5, 15, 15));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(19.5, 1.5, 7, 15));
    painter.drawLine(QPointF(15.5, 9), QPointF(30.5, 9));
}

}  // namespace

QPixmap StatePicture(int32_t iconId) {
    QPixmap pixmap(kStateSize, kStateSize);
    // A new pixmap's contents are undefined until filled; the transparent ground also lets the
    // emblem's key colour show through.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    DrawComputer(painter);
    // An id that is neither connected, unavailable nor a dial frame gets the plain idle look: grey
    // globe, dotted link.
    const bool unavailable = iconId == CConnectionModel::kUnavailableIcon;
    const bool connected = iconId == CConnectionModel::kConnectedIcon;
    DrawGlobe(painter, connected ? QColor(0x1f, 0x8f, 0x3f) : QColor(0x90, 0x90, 0x98));
    // The link between them: solid when up, dotted while idle, a moving spark while dialling.
    QPointF from(10, 17), to(19, 14);
    painter.setPen(QPen(connected ? QColor(0x10, 0x70, 0x20) : QColor(0x60, 0x60, 0x60), 1.5,
                        connected ? Qt::SolidLine : Qt::DotLine));
    painter.drawLine(from, to);
    if (int step = DialStep(iconId); step >= 0) {
        // Ten steps make a full turn around the globe's centre (23, 9), clockwise because y grows
        // downwards. Step 0 puts the spark at (32, 9), step 5 at (14, 9), and step 10 is back
        // where step 0 was. The radius of 9 runs just outside the globe's 7.5.
        double angle = step * std::numbers::pi / 5;
        QPointF spark(23 + 9 * std::cos(angle), 9 + 9 * std::sin(angle));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xff, 0xc0, 0x00));
        painter.drawEllipse(spark, 3, 3);
    }
    if (unavailable) {
        painter.setPen(QPen(QColor(0xd0, 0x10, 0x10), 2.5));
        painter.drawLine(QPointF(4, 4), QPointF(12, 12));
        painter.drawLine(QPointF(12, 4), QPointF(4, 12));
    }
    return pixmap;
}

QImage MakerBanner() {
    QImage image(160, 28, QImage::Format_RGB32);
    image.fill(QColor(0x10, 0x30, 0x60));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(15);
    painter.setFont(font);
    painter.setPen(QColor(0xf0, 0xf0, 0xff));
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Quobrel Software"));
    // Painting is finished before the image is read for conversion.
    painter.end();
    return image.convertToFormat(QImage::Format_Indexed8);
}

QImage ProgramEmblem() {
    QImage image(2 * kStateSize, 2 * kStateSize, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(kPictureKey));
    QPainter painter(&image);
    // The 32-pixel state picture is drawn at double scale to fill the 64-pixel image.
    painter.scale(2, 2);
    painter.drawPixmap(0, 0, StatePicture(CConnectionModel::kConnectedIcon));
    painter.end();
    return image.convertToFormat(QImage::Format_Indexed8);
}

}  // namespace connectionartwork
