/*
 * Shows one picture inside a frame and fixes the widget's size to fit it. Both load overloads pass
 * their result through the same fitting step, and painting draws the frame first, then the picture
 * at its own size.
 */
#include "ui/DibStatic.h"

#include <QPainter>

CDIBStatic::CDIBStatic(QWidget* parent) : QFrame(parent) {}

bool CDIBStatic::LoadBitmap(const QString& path, bool makeMask, QRgb transparent) {
    return Fit(m_dib.Load(path, makeMask, transparent));
}

bool CDIBStatic::LoadBitmap(const QImage& image, bool makeMask, QRgb transparent) {
    return Fit(m_dib.Load(image, makeMask, transparent));
}

bool CDIBStatic::Fit(CDib::Result result) {
    // Repaints even after a failed load, because the stored picture may have changed.
    update();
    if (result != CDib::kOk) return false;
    int border = 2 * frameWidth();
    setFixedSize(m_dib.Width() + border, m_dib.Height() + border);
    return true;
}

void CDIBStatic::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    QRect area = contentsRect();
    m_dib.Draw(painter, QRect(area.topLeft(), QSize(m_dib.Width(), m_dib.Height())),
               QRect(0, 0, m_dib.Width(), m_dib.Height()));
}
