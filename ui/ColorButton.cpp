#include "ui/ColorButton.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

CColorButton::CColorButton(QWidget* parent) : QPushButton(parent) {}

void CColorButton::SetColor(const QColor& color) {
    m_color = color;
    update();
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
    painter.drawRect(frame);
    painter.fillRect(frame.adjusted(2, 2, -1, -1), m_color);
}
