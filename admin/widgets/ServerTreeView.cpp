/*
 * Keeps the tree's selection, expansion and menus in step with the connections, and passes what
 * the user does on as signals. A login restores the stored expansion and selection under the new
 * engine row; the destructor stores both again. Each change of the current row passes through
 * currentChanged, which sets the current connection before it announces the item. A drag is read
 * once on entry into m_dropped, each move works out m_dropTarget, and the drop hands both to a
 * delayed call.
 */
#include "admin/widgets/ServerTreeView.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTimer>

#include "admin/core/DVMachineItem.h"
#include "admin/core/ItemTypes.h"
#include "admin/core/ServerConnection.h"
#include "admin/core/ServerConnections.h"
#include "admin/core/ServerTreeModel.h"
#include "admin/core/TrevalloSettings.h"
#include "admin/widgets/CommandIds.h"
#include "ui/PopupMenuBuilder.h"

CServerTreeView::CServerTreeView(CServerConnections& connections, CServerTreeModel& model,
                                 const CCoolMenuManager& menus, QWidget* parent)
    : QTreeView(parent), m_connections(connections), m_model(model), m_menus(menus) {
    setHeaderHidden(true);
    setIconSize(QSize(16, 16));
    setAcceptDrops(true);
    setModel(&m_model);
    connect(&m_connections, &CServerConnections::loggedIn, this, &CServerTreeView::OnLoggedIn);
}

CServerTreeView::~CServerTreeView() {
    // Reads the model, the items and the view's expansion, so the model must outlive this view.
    SaveState();
}

void CServerTreeView::OnLoggedIn(CServerConnection* connection) {
    QModelIndex engine = m_model.IndexOf(connection);
    if (!engine.isValid()) return;
    // Covers only the rows below the engine; the engine's own row is opened by the next call,
    // whatever was stored for it.
    ExpandAsStored(engine);
    expand(engine);
    SelectLastSelected(engine);
}

void CServerTreeView::ExpandAsStored(const QModelIndex& parent) {
    for (int row = 0; row < m_model.rowCount(parent); ++row) {
        QModelIndex child = m_model.index(row, 0, parent);
        CDVMachineItem* item = m_model.ItemAt(child);
        ExpandAsStored(child);
        // Without a stored state an item opens unless it starts collapsed. The state is kept by
        // type code, so items of one type under two engines share it.
        setExpanded(child, trevallo::ExpandState(item->TypeCode(), item->StartsCollapsed() ? 0 : 1) != 0);
    }
}

void CServerTreeView::SelectLastSelected(const QModelIndex& engine) {
    int32_t type = trevallo::Section("View").GetInt("LastSelected", item_type::kActivity);
    CServerConnection* connection = m_model.ConnectionAt(engine);
    const CDVMachineItem* found = connection ? connection->FindItem(type) : nullptr;
    if (found) {
        Select(found);
        return;
    }
    // The stored type may be absent from this connection; then the first item below the engine is
    // taken, or the engine row itself when it has none.
    setCurrentIndex(m_model.rowCount(engine) ? m_model.index(0, 0, engine) : engine);
}

void CServerTreeView::Select(const CDVMachineItem* item) {
    QModelIndex row = m_model.IndexOf(item);
    // The parents are opened before the row becomes current, so that it can be seen.
    for (QModelIndex up = row.parent(); up.isValid(); up = up.parent())
        expand(up);
    setCurrentIndex(row);
}

void CServerTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeView::currentChanged(current, previous);
    // Set before the signal, so that a receiver asking for the current connection gets the one
    // that goes with the item.
    m_connections.SetCurrent(m_model.ConnectionAt(current));
    CDVMachineItem* item = m_model.ItemAt(current);
    emit itemSelected(item ? item->TypeCode() : 0, item);
}

void CServerTreeView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    // The selection moves on by itself only from a removed row, not from a row below one (an item
    // of an engine that goes): moved to the removed row first, the pane's view leaves while its
    // item is still there.
    for (QModelIndex up = currentIndex().parent(); up.isValid(); up = up.parent()) {
        // With engine row 0 going and one of its items current, the climb reaches the engine,
        // whose parent equals the given one and whose row lies in 0 to 0. The base class then
        // moves the selection on from there.
        if (up.parent() == parent && up.row() >= start && up.row() <= end) {
            setCurrentIndex(up);
            break;
        }
    }
    QTreeView::rowsAboutToBeRemoved(parent, start, end);
}

void CServerTreeView::contextMenuEvent(QContextMenuEvent* event) {
    // A menu asked for by key has no useful mouse position, so it opens at the selected row.
    if (event->reason() != QContextMenuEvent::Mouse) {
        ShowContextMenuForSelection();
        return;
    }
    // indexAt takes viewport coordinates, not those of the widget or the screen.
    QModelIndex row = indexAt(viewport()->mapFromGlobal(event->globalPos()));
    if (!ShowContextMenu(row, event->globalPos())) QTreeView::contextMenuEvent(event);
}

void CServerTreeView::ShowContextMenuForSelection() {
    QModelIndex row = currentIndex();
    // The rectangle is empty for a row inside a collapsed parent; the menu then opens near the
    // viewport's corner.
    QRect rect = row.isValid() ? visualRect(row) : QRect();
    ShowContextMenu(row,
                    viewport()->mapToGlobal(rect.isValid() ? rect.topLeft() + QPoint(5, 5) : QPoint(5, 5)));
}

bool CServerTreeView::ShowContextMenu(const QModelIndex& row, const QPoint& at) {
    CDVMachineItem* item = m_model.ItemAt(row);
    if (!item) return false;
    // The row becomes current first, so that the right pane already shows this item when a command
    // reaches it.
    setCurrentIndex(row);
    std::vector<CPopupMenuItem> entries;
    item->FillContextMenu(entries);
    // An item with no entries still counts as handled, so the caller does not pass the event to
    // the base class.
    if (entries.empty()) return true;
    CPopupMenuBuilder builder;
    for (const CPopupMenuItem& entry : entries)
        builder.Add(entry);
    int32_t command = builder.TrackPopup(this, at, &m_menus);
    // Commands with lower numbers are not passed on.
    if (command >= cmd::kFirstPaneCommand) emit paneCommand(command);
    return true;
}

void CServerTreeView::dragEnterEvent(QDragEnterEvent* event) {
    if (m_connections.IsFilling()) {
        event->ignore();
        return;
    }
    // Read once here; the move and drop handlers use the stored result.
    m_dropped = ReadDroppedShortcuts(*event->mimeData());
    if (m_dropped.usable)
        event->acceptProposedAction();
    else
        event->ignore();
}

void CServerTreeView::dragMoveEvent(QDragMoveEvent* event) {
    QModelIndex row = indexAt(event->position().toPoint());
    CDVMachineItem* item = m_model.ItemAt(row);
    // An item that takes no sites clears the target, so the highlight disappears while the pointer
    // is over it.
    SetDropTarget(!m_dropped.urls.empty() && item && item->CanAcceptDrop() ? row : QModelIndex());
    Qt::DropAction action = DropActionFor(event->modifiers());
    if (!m_dropTarget.isValid() || action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void CServerTreeView::dragLeaveEvent(QDragLeaveEvent* event) {
    SetDropTarget({});
    event->accept();
}

void CServerTreeView::dropEvent(QDropEvent* event) {
    // Copied before the next line clears m_dropTarget. Being persistent, the copy follows the row
    // if others are added or removed before the delayed call runs.
    QPersistentModelIndex row = m_dropTarget;
    SetDropTarget({});
    if (m_dropped.urls.empty() || !row.isValid()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    DroppedShortcuts dropped = std::move(m_dropped);
    // A moved-from value is unspecified, so it is reset to a known empty state.
    m_dropped = {};
    // Handled once the drag is over, so that the dialogs each record opens do not run inside it.
    QTimer::singleShot(0, this, [this, row, dropped] {
        // The row may have gone with its engine meanwhile.
        if (!row.isValid()) return;
        setCurrentIndex(row);
        emit sitesDropped(m_model.ItemAt(row), dropped.names, dropped.urls);
    });
}

void CServerTreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QStyleOptionViewItem shown(option);
    // Painted as selected without touching the real selection, which would switch the right pane
    // during a drag.
    if (m_dropTarget.isValid() && index == m_dropTarget) shown.state |= QStyle::State_Selected;
    QTreeView::drawRow(painter, shown, index);
}

void CServerTreeView::SetDropTarget(const QModelIndex& row) {
    if (row == m_dropTarget) return;
    QModelIndex old = m_dropTarget;
    m_dropTarget = row;
    // Both rows need repainting, the old one to lose the highlight and the new one to gain it.
    if (old.isValid()) update(old);
    if (row.isValid()) update(row);
}

CServerConnection* CServerTreeView::CurrentConnection() const {
    return m_model.ConnectionAt(currentIndex());
}

CDVMachineItem* CServerTreeView::SelectedItem() const {
    return m_model.ItemAt(currentIndex());
}

void CServerTreeView::SaveState() const {
    CDVMachineItem* selected = SelectedItem();
    trevallo::Section("View").SetInt("LastSelected", selected ? selected->TypeCode() : item_type::kActivity);
    trevallo::Section("View").SetInt("LastSelectedSub", 0);
    std::function<void(const QModelIndex&)> save = [&](const QModelIndex& parent) {
        for (int row = 0; row < m_model.rowCount(parent); ++row) {
            QModelIndex child = m_model.index(row, 0, parent);
            CDVMachineItem* item = m_model.ItemAt(child);
            // Rows without children have no expansion worth storing. Where two engines have items
            // of one type, the one visited last decides the stored state.
            if (item && item->ChildCount())
                trevallo::SetExpandState(item->TypeCode(), isExpanded(child) ? 1 : 0);
            save(child);
        }
    };
    // An invalid index stands for the root, so the walk starts at the engine rows.
    save({});
}
