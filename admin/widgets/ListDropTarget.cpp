/*
 * Watches the drag events of a list's viewport and turns dropped shortcuts into the sitesDropped
 * signal. DragEnter reads the shortcuts into m_dropped, DragMove and Drop decide from that copy,
 * the keys held and m_takesDrops, and Drop empties it again.
 */
#include "admin/widgets/ListDropTarget.h"

#include <QAbstractItemView>
#include <QDropEvent>
#include <QTimer>

// The list becomes the parent, so the target is deleted with it and needs no other owner.
CListDropTarget::CListDropTarget(QAbstractItemView& list, std::function<bool()> takesDrops)
    : QObject(&list), m_takesDrops(std::move(takesDrops)) {
    list.setAcceptDrops(true);
    // The drag events of a scroll area arrive at its viewport, so the filter is set there and not
    // on the list.
    list.viewport()->installEventFilter(this);
}

bool CListDropTarget::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter: {
            auto* enter = static_cast<QDragEnterEvent*>(event);
            m_dropped = ReadDroppedShortcuts(*enter->mimeData());
            // m_takesDrops is not asked yet: Qt sends no moves to a widget that refused the enter,
            // so a refusal here would last for the whole drag.
            if (m_dropped.usable)
                enter->acceptProposedAction();
            else
                enter->ignore();
            return true;
        }
        case QEvent::DragMove: {
            auto* move = static_cast<QDragMoveEvent*>(event);
            Qt::DropAction action = DropActionFor(move->modifiers());
            if (m_dropped.urls.empty() || action == Qt::IgnoreAction || !m_takesDrops()) {
                move->ignore();
                return true;
            }
            move->setDropAction(action);
            move->accept();
            return true;
        }
        case QEvent::DragLeave:
            event->accept();
            return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // Checked again because the keys or the item's answer may have changed since the last
            // move.
            if (m_dropped.urls.empty() || DropActionFor(drop->modifiers()) == Qt::IgnoreAction ||
                !m_takesDrops()) {
                drop->ignore();
                return true;
            }
            drop->acceptProposedAction();
            DroppedShortcuts dropped = std::move(m_dropped);
            // A moved-from value has no defined content, so it is reset before the next drag.
            m_dropped = {};
            // Handled once the drag is over, so that the dialogs each record opens do not run inside it.
            QTimer::singleShot(0, this, [this, dropped] { emit sitesDropped(dropped.names, dropped.urls); });
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
    }
}
