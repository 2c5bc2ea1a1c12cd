/*
 * Draws a push button without its text and paints a swatch of m_color over it; setting the colour
 * schedules a repaint.
 */
#include "ui/ColorButton.h"

#include <QColorDialog>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

CColorButton::CColorButton(QWidget* parent) : QPushButton(parent) {}

void CColorButton::SetColor(const QColor& color) {
    m_color = color;
    update();
}

uint32_t CColorButton::ColorValue() const {
    // Red is the lowest byte: red 255 with green 128 gives 0x80FF.
    return static_cast<uint32_t>(m_color.red() | m_color.green() << 8 | m_color.blue() << 16);
}

void CColorButton::SetColorValue(uint32_t value) {
    SetColor(QColor(value & 0xFF, value >> 8 & 0xFF, value >> 16 & 0xFF));
}

bool CColorButton::ChooseColor() {
    QColor chosen = QColorDialog::getColor(m_color, this);
    // A cancelled dialog returns an invalid colour.
    if (!chosen.isValid()) return false;
    SetColor(chosen);
    return true;
}

void CColorButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    // The swatch: 5 pixels in, framed in black, the colour 2 pixels inside the frame.
    QRect frame = rect().adjusted(5, 5, -6, -6);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    // The outline is drawn one pixel past the rectangle's right and bottom, so a button 40 wide
    // has its frame at columns 5 and 34.
    painter.drawRect(frame);
    painter.fillRect(frame.adjusted(2, 2, -1, -1), m_color);
}
