/*
 * Keeps one picture and paints it, optionally with a single palette colour keyed out. Loading from
 * a path ends in the overload that takes an image, and drawing uses whatever the last load left
 * behind.
 */
#include "ui/Dib.h"

#include <QPainter>

CDib::Result CDib::Load(const QString& path, bool makeMask, QRgb transparent) {
    QImage image(path);
    if (image.isNull()) {
        m_image = QImage();
        m_masked = false;
        return kNotFound;
    }
    return Load(image, makeMask, transparent);
}

CDib::Result CDib::Load(const QImage& image, bool makeMask, QRgb transparent) {
    m_masked = false;
    m_image = image;
    if (image.isNull()) return kNothingLoaded;
    // The picture is already stored here, so it can still be drawn although the caller gets an
    // error code.
    if (image.colorCount() == 0) return kNoPalette;
    if (makeMask) {
        QList<QRgb> table = image.colorTable();
        // Alpha is ignored in the comparison: an entry 0xFFFF00FF matches a key of 0x00FF00FF.
        for (QRgb& entry : table) {
            if ((entry & RGB_MASK) == (transparent & RGB_MASK)) entry = qRgba(0, 0, 0, 0);
        }
        QImage keyed = image;
        keyed.setColorTable(table);
        m_image = keyed.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        m_masked = true;
    }
    return kOk;
}

CDib::Result CDib::Draw(QPainter& painter, const QRect& destination, const QRect& source) const {
    if (m_image.isNull()) return kNothingLoaded;
    painter.drawImage(destination, m_image, source);
    return kOk;
}
