/*
 * Turns an existing widget into a link by watching its events instead of subclassing it. Attaching
 * creates a filter object that is the widget's child, so nobody has to keep or delete it. Styling
 * a label is separate and adds no click handling.
 */
#include "ui/LinkArea.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMouseEvent>
#include <QWidget>

CLinkArea::CLinkArea(QWidget* widget, const QUrl& url) : QObject(widget), m_url(url) {
    widget->setCursor(Qt::PointingHandCursor);
    widget->setToolTip(url.toString());
    widget->installEventFilter(this);
}

void CLinkArea::Attach(QWidget* widget, const QUrl& url) {
    new CLinkArea(widget, url);
}

void CLinkArea::StyleAsLink(QLabel* label) {
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    label->setPalette(palette);
}

bool CLinkArea::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        QDesktopServices::openUrl(m_url);
        // The release is consumed here and does not reach the widget's own handler.
        return true;
    }
    return QObject::eventFilter(watched, event);
}
