/*
 * Paints a caption bar in two layers: a cached gradient image, then the text in the configured
 * face. The setters only store values, except the text setter, which also schedules a repaint. The
 * two static helpers depend on nothing but their arguments, so the title widget can share the font
 * one.
 */
#include "ui/PrefsCaption.h"

#include <QPainter>

#include <algorithm>
#include <cstdint>

CPrefsCaption::CPrefsCaption(QWidget* parent) : QWidget(parent), m_colour(palette().color(QPalette::Button)) {
    // Qt skips erasing the widget first. That holds only because paintEvent covers the whole bar
    // with the image before anything else.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CPrefsCaption::SetText(const QString& text) {
    m_text = text;
    update();
}

QImage CPrefsCaption::Gradient(const QSize& size, const QColor& face) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    const int64_t width = size.width();
    if (width <= 0) return image;
    // A 500 pixel bar gets bands of 3, and 166 of them cover 498 pixels, so the leftmost 2 keep
    // the black fill.
    const int band = std::max<int>(1, static_cast<int>(width / 128));
    // 64-bit arithmetic matters: 255 * d * d passes the 32-bit range from d = 2902. With width
    // 640, d 320 and c 240 the result is 240 - 60 = 180.
    const auto fade = [width](int c, int64_t d) { return static_cast<int>(c - c * d * d / (width * width)); };
    QPainter painter(&image);
    for (int right = static_cast<int>(width); right - band >= 0; right -= band) {
        const int64_t d = width - right;
        painter.fillRect(right - band, 0, band, size.height(),
                         QColor(fade(face.red(), d), fade(face.green(), d), fade(face.blue(), d)));
    }
    return image;
}

QFont CPrefsCaption::FaceFont(QFont base, const QString& face, int height, int weight, bool italic) {
    if (face.isEmpty()) return base;
    base.setFamily(face);
    base.setPixelSize(height);
    base.setWeight(static_cast<QFont::Weight>(weight));
    base.setItalic(italic);
    return base;
}

void CPrefsCaption::paintEvent(QPaintEvent*) {
    if (m_background.size() != size()) m_background = Gradient(size(), palette().color(QPalette::Button));
    QPainter painter(this);
    painter.drawImage(0, 0, m_background);
    if (m_text.isEmpty()) return;
    painter.setFont(FaceFont(font(), m_face, m_height, m_weight));
    painter.setPen(m_colour);
    painter.drawText(rect().adjusted(5, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     m_text);
}
