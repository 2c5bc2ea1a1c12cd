/*
 * Draws one line of text twice to emboss it, and measures with the same font it paints with, so
 * the size hint fits what appears.
 */
#include "ui/PrefsTitleStatic.h"

#include <QPainter>

#include "ui/PrefsCaption.h"

CPrefsTitleStatic::CPrefsTitleStatic(QWidget* parent) : QWidget(parent) {}

void CPrefsTitleStatic::SetText(const QString& text) {
    m_text = text;
    update();
}

QSize CPrefsTitleStatic::sizeHint() const {
    QFontMetrics metrics(TextFont());
    // The two extra pixels leave room for the light copy, which sits one pixel right and down.
    return {metrics.horizontalAdvance(m_text) + 2, metrics.height() + 2};
}

QFont CPrefsTitleStatic::TextFont() const {
    return CPrefsCaption::FaceFont(font(), m_face, m_height, m_weight, m_italic);
}

void CPrefsTitleStatic::paintEvent(QPaintEvent*) {
    if (m_text.isEmpty()) return;
    QPainter painter(this);
    painter.setFont(TextFont());
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    painter.setPen(palette().color(QPalette::Light));
    // The light copy goes first so that the dark text covers it where they overlap.
    painter.drawText(rect().translated(1, 1), flags, m_text);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawText(rect(), flags, m_text);
}
