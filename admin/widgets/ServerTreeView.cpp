#include "admin/widgets/ServerTreeView.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

#include <algorithm>

#include "admin/core/DVMachineItem.h"
#include "admin/core/RecentServers.h"
#include "admin/core/ServerList.h"
#include "admin/core/TrevalloApp.h"
#include "admin/core/TrevalloDoc.h"
#include "admin/core/TrevalloSettings.h"
#include "admin/core/TrevalloStrings.h"
#include "admin/core/VersionText.h"
#include "admin/widgets/Artwork.h"
#include "admin/widgets/CommandIds.h"
#include "admin/widgets/EngineLoginDlg.h"
#include "ui/MessageBoxIcon.h"
#include "ui/PopupMenuBuilder.h"

namespace {

// A node's item, or its engine's connection on an engine's own node.
constexpr int kItemRole = Qt::UserRole;
constexpr int kConnectionRole = Qt::UserRole + 1;

CDVMachineItem* ItemOf(const QTreeWidgetItem* node) {
    return node ? reinterpret_cast<CDVMachineItem*>(node->data(0, kItemRole).value<quintptr>()) : nullptr;
}

CServerConnection* ConnectionOf(const QTreeWidgetItem* node) {
    while (node && node->parent())
        node = node->parent();
    return node ? reinterpret_cast<CServerConnection*>(node->data(0, kConnectionRole).value<quintptr>())
                : nullptr;
}

}  // namespace

CServerTreeView::CServerTreeView(CTrevalloApp& app, CTrevalloDoc& document, const CCoolMenuManager& menus,
                                 QWidget* parent)
    : QTreeWidget(parent), m_app(app), m_document(document), m_menus(menus) {
    setHeaderHidden(true);
    setColumnCount(1);
    setIconSize(QSize(16, 16));
    setAcceptDrops(true);
    connect(&m_document, &CTrevalloDoc::updated, this, &CServerTreeView::OnHint);
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { OnCurrentChanged(current); });
}

CServerTreeView::~CServerTreeView() {
    SaveState();
    // A login still awaited is abandoned: its server leaves the list again if this attempt put it there.
    for (auto [connection, added] : m_added) {
        CServerConnection::State state = connection->GetState();
        if (added && (state == CServerConnection::State::kConnecting ||
                      state == CServerConnection::State::kLoggingIn)) {
            CServerList list = CServerList::Load();
            list.ForgetAdded(connection->ServerName());
        }
    }
    m_deleting = true;
    clear();
    // Gone before the tree's bases: nothing they signal reaches a tree half taken down.
    for (CServerConnection* connection : m_connections) {
        connection->disconnect(this);
        delete connection;
    }
}

void CServerTreeView::Start() {
    ScheduleConnect();
}

void CServerTreeView::ScheduleConnect() {
    m_pending = true;
    QTimer::singleShot(0, this, [this] {
        if (!m_pending) return;
        m_pending = false;
        Connect();
    });
}

bool CServerTreeView::RunLoginDialog() {
    CEngineLoginDlg dialog(m_app, window());
    if (dialog.exec() != QDialog::Accepted) return false;
    m_lastChoiceAdded = dialog.AddedServer();
    return true;
}

void CServerTreeView::Connect() {
    m_lastChoiceAdded = false;
    if (m_startup) {
        int32_t choice = m_forceLogin ? 1 : trevallo::WhenStarting();
        m_startup = m_forceLogin = false;
        if (choice == 2) return;
        if (choice == 1) {
            if (!RunLoginDialog()) return;
        } else {
            CServerList list = CServerList::Load(m_app.Switches().localHost);
            m_app.SetTypedPassword(list.LastPassword());
            // A user ID without a stored password needs the password typed.
            if (list.LastPassword().empty() && !list.LastUserId().empty() && !RunLoginDialog()) return;
        }
    }
    Open(m_lastChoiceAdded);
}

void CServerTreeView::Open(bool addedToList) {
    CServerList list = CServerList::Load(m_app.Switches().localHost);
    CServerEntry server;
    server.name = list.LastName();
    server.port = list.LastPort();
    server.userId = list.LastUserId();
    if (server.name.empty()) server.name = m_app.DefaultServerName();
    // One connection per engine: logging in again replaces it.
    for (CServerConnection* c : std::vector<CServerConnection*>(m_connections)) {
        if (c->ServerName() == server.name && c->Port() == server.port) {
            c->Disconnect();
            Remove(c);
        }
    }

    auto* connection =
        new CServerConnection(&m_document, server, m_app.TypedPassword(), trevallo::ProgramVersion(), this);
    m_connections.push_back(connection);
    m_added.emplace_back(connection, addedToList);
    auto* node = new QTreeWidgetItem(this);
    node->setText(0, QString::fromStdString(server.name));
    node->setIcon(0, artwork::TreeIcon(artwork::kEngineIconId));
    node->setData(0, kConnectionRole, QVariant::fromValue(reinterpret_cast<quintptr>(connection)));
    node->setDisabled(true);

    connect(connection, &CServerConnection::loginFinished, this,
            [this, connection](CServerConnection::State state) { OnLoginFinished(connection, state); });
    connect(connection, &CServerConnection::closed, this,
            [this, connection](CServerConnection::CloseCause, const QString& text) {
                OnClosed(connection, text);
            });
    connect(connection, &CServerConnection::activateWindow, this, [this] {
        QWidget* frame = window();
        frame->showNormal();
        frame->raise();
        frame->activateWindow();
    });
    connect(connection, &CServerConnection::engineMessage, this,
            [this, connection](const QString& text, uint32_t style) {
                ShowEngineMessage(connection, text, style);
            });
    connection->Open();
}

void CServerTreeView::OnLoginFinished(CServerConnection* connection, CServerConnection::State state) {
    if (state != CServerConnection::State::kLoggedIn) {
        // Refused, or the versions differ: say so and ask for the login again.
        QString text = connection->OutcomeText();
        connection->Disconnect();
        Remove(connection);
        m_startup = m_forceLogin = true;
        if (state == CServerConnection::State::kVersionMismatch)
            QMessageBox::critical(window(), windowTitle(), text);
        else
            QMessageBox::warning(window(), windowTitle(), text);
        ScheduleConnect();
        return;
    }
    QTreeWidgetItem* engine = EngineNode(connection);
    if (!engine) return;
    engine->setDisabled(false);
    for (size_t i = 0; i < connection->ItemCount(); ++i)
        InsertItems(engine, connection->GetItem(i));
    engine->setExpanded(true);
    SetTooltips();
    CRecentServers recent = CRecentServers::Load();
    recent.Add(connection->ServerName());
    emit recentServersChanged();
    SelectLastSelected(engine);
    emit connectionsChanged();
}

void CServerTreeView::InsertItems(QTreeWidgetItem* parent, CDVMachineItem* item) {
    auto* node = new QTreeWidgetItem(parent);
    node->setText(0, QString::fromStdString(item->Name()));
    node->setIcon(0, artwork::TreeIcon(item->IconId()));
    node->setData(0, kItemRole, QVariant::fromValue(reinterpret_cast<quintptr>(item)));
    item->SetTreeHandle(node);
    for (size_t i = 0; i < item->ChildCount(); ++i)
        InsertItems(node, item->GetChild(i));
    node->setExpanded(trevallo::ExpandState(item->TypeCode(), item->StartsCollapsed() ? 0 : 1) != 0);
}

void CServerTreeView::SelectLastSelected(QTreeWidgetItem* engine) {
    int32_t type = trevallo::Section("View").GetInt("LastSelected", 1);
    QTreeWidgetItem* found = nullptr;
    for (QTreeWidgetItemIterator it(engine); *it && !found; ++it) {
        if (ConnectionOf(*it) != ConnectionOf(engine)) break;
        CDVMachineItem* item = ItemOf(*it);
        if (item && item->TypeCode() == type) found = *it;
    }
    if (!found) found = engine->childCount() ? engine->child(0) : engine;
    for (QTreeWidgetItem* up = found->parent(); up; up = up->parent())
        up->setExpanded(true);
    setCurrentItem(found);
}

void CServerTreeView::OnClosed(CServerConnection* connection, const QString& text) {
    Remove(connection);
    if (!text.isEmpty()) QMessageBox::warning(window(), windowTitle(), text);
}

void CServerTreeView::ShowEngineMessage(CServerConnection* connection, const QString& text, uint32_t style) {
    // Not modal for the program: the engine link goes on while the box is open.
    auto* box = new QMessageBox(MessageBoxIconOf(style), "Brackenfold", text, QMessageBox::Ok, window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<CServerConnection> guard(connection);
    connect(box, &QMessageBox::finished, this, [guard] {
        if (guard) guard->EngineMessageClosed();
    });
    box->open();
}

void CServerTreeView::Remove(CServerConnection* connection) {
    auto found = std::find(m_connections.begin(), m_connections.end(), connection);
    if (found == m_connections.end()) return;
    m_connections.erase(found);
    std::erase_if(m_added, [connection](const auto& entry) { return entry.first == connection; });
    if (QTreeWidgetItem* engine = EngineNode(connection)) {
        if (ConnectionOf(m_dropTarget) == connection) m_dropTarget = nullptr;
        bool wasCurrent = ConnectionOf(currentItem()) == connection;
        m_deleting = true;
        delete engine;
        m_deleting = false;
        if (wasCurrent || !currentItem()) OnCurrentChanged(currentItem());
    }
    // The connection may be the sender of the signal being handled.
    connection->disconnect(this);
    connection->deleteLater();
    emit connectionsChanged();
}

void CServerTreeView::CloseSelected() {
    CServerConnection* connection = CurrentConnection();
    if (!connection && m_connections.size() == 1) connection = m_connections.front();
    if (!connection) return;
    connection->Disconnect();
    Remove(connection);
}

bool CServerTreeView::ConnectToRecentServer(const std::string& name) {
    CServerList list = CServerList::Load();
    if (!list.MoveToEnd(name)) return false;
    m_app.SetTypedPassword(list.LastPassword());
    Open(false);
    return true;
}

void CServerTreeView::OnHint(int32_t hint, const CUpdateHint&) {
    switch (hint) {
        case HINT_TOOLTIPS:
            SetTooltips();
            break;
        case HINT_DISCONNECT:
            CloseSelected();
            break;
        case HINT_CONNECT:
            if (RunLoginDialog()) Open(m_lastChoiceAdded);
            break;
        default:
            break;
    }
}

void CServerTreeView::SetTooltips() {
    bool on = trevallo::Tooltips() != 0;
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        CDVMachineItem* item = ItemOf(*it);
        (*it)->setToolTip(0, on && item ? QString::fromStdString(item->Description()) : QString());
    }
}

void CServerTreeView::OnCurrentChanged(QTreeWidgetItem* current) {
    if (m_deleting) return;
    CServerConnection* connection = ConnectionOf(current);
    if (connection != m_current) {
        m_current = connection;
        m_document.SetTitle(connection ? QString::fromStdString(connection->ServerName()) : QString());
        emit currentConnectionChanged(connection);
    }
    CDVMachineItem* item = ItemOf(current);
    emit itemSelected(item ? item->TypeCode() : 0, item);
}

void CServerTreeView::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() != QContextMenuEvent::Mouse) {
        ShowContextMenuForSelection();
        return;
    }
    QTreeWidgetItem* node = itemAt(viewport()->mapFromGlobal(event->globalPos()));
    if (!ShowContextMenu(node, event->globalPos())) QTreeWidget::contextMenuEvent(event);
}

void CServerTreeView::ShowContextMenuForSelection() {
    QTreeWidgetItem* node = currentItem();
    QRect rect = node ? visualItemRect(node) : QRect();
    ShowContextMenu(node,
                    viewport()->mapToGlobal(rect.isValid() ? rect.topLeft() + QPoint(5, 5) : QPoint(5, 5)));
}

bool CServerTreeView::ShowContextMenu(QTreeWidgetItem* node, const QPoint& at) {
    CDVMachineItem* item = ItemOf(node);
    if (!item) return false;
    setCurrentItem(node);
    std::vector<CPopupMenuItem> entries;
    item->FillContextMenu(entries);
    if (entries.empty()) return true;
    CPopupMenuBuilder builder;
    for (const CPopupMenuItem& entry : entries)
        builder.Add(entry);
    int32_t command = builder.TrackPopup(this, at, &m_menus);
    if (command >= cmd::kFirstPaneCommand) emit paneCommand(command);
    return true;
}

void CServerTreeView::dragEnterEvent(QDragEnterEvent* event) {
    if (IsFilling()) {
        event->ignore();
        return;
    }
    m_dropped = ReadDroppedShortcuts(*event->mimeData());
    if (m_dropped.usable)
        event->acceptProposedAction();
    else
        event->ignore();
}

void CServerTreeView::dragMoveEvent(QDragMoveEvent* event) {
    QTreeWidgetItem* node = itemAt(event->position().toPoint());
    CDVMachineItem* item = ItemOf(node);
    SetDropTarget(!m_dropped.urls.empty() && item && item->CanAcceptDrop() ? node : nullptr);
    Qt::KeyboardModifiers keys = event->modifiers();
    Qt::DropAction action = Qt::CopyAction;
    if ((keys & Qt::ControlModifier) && (keys & Qt::ShiftModifier))
        action = Qt::IgnoreAction;
    else if (keys & Qt::AltModifier)
        action = Qt::MoveAction;
    if (!m_dropTarget || action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void CServerTreeView::dragLeaveEvent(QDragLeaveEvent* event) {
    SetDropTarget(nullptr);
    event->accept();
}

void CServerTreeView::dropEvent(QDropEvent* event) {
    QTreeWidgetItem* node = m_dropTarget;
    SetDropTarget(nullptr);
    if (m_dropped.urls.empty() || !node) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    DroppedShortcuts dropped = std::move(m_dropped);
    m_dropped = {};
    // Handled once the drag is over, so that the dialogs each record opens do not run inside it.
    QTimer::singleShot(0, this, [this, node, dropped] {
        window()->raise();
        window()->activateWindow();
        setFocus();
        // The node may have gone with its engine meanwhile.
        for (QTreeWidgetItemIterator it(this); *it; ++it) {
            if (*it != node) continue;
            setCurrentItem(node);
            emit sitesDropped(ItemOf(node), dropped.names, dropped.urls);
        }
    });
}

void CServerTreeView::SetDropTarget(QTreeWidgetItem* node) {
    if (node == m_dropTarget) return;
    if (m_dropTarget) m_dropTarget->setBackground(0, QBrush());
    m_dropTarget = node;
    if (m_dropTarget) m_dropTarget->setBackground(0, palette().brush(QPalette::Highlight));
}

QTreeWidgetItem* CServerTreeView::EngineNode(const CServerConnection* connection) const {
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (ConnectionOf(topLevelItem(i)) == connection) return topLevelItem(i);
    }
    return nullptr;
}

CServerConnection* CServerTreeView::CurrentConnection() const {
    return ConnectionOf(currentItem());
}

CDVMachineItem* CServerTreeView::SelectedItem() const {
    return ItemOf(currentItem());
}

bool CServerTreeView::IsConnected() const {
    return std::any_of(m_connections.begin(), m_connections.end(), [](const CServerConnection* c) {
        return c->GetState() == CServerConnection::State::kLoggedIn;
    });
}

bool CServerTreeView::IsFilling() const {
    return std::any_of(m_connections.begin(), m_connections.end(), [](const CServerConnection* c) {
        return c->GetState() == CServerConnection::State::kConnecting ||
               c->GetState() == CServerConnection::State::kLoggingIn;
    });
}

void CServerTreeView::SaveState() const {
    QTreeWidgetItem* current = currentItem();
    CDVMachineItem* selected = ItemOf(current);
    trevallo::Section("View").SetInt("LastSelected", selected ? selected->TypeCode() : 1);
    trevallo::Section("View").SetInt("LastSelectedSub", 0);
    for (QTreeWidgetItemIterator it(const_cast<CServerTreeView*>(this)); *it; ++it) {
        CDVMachineItem* item = ItemOf(*it);
        if (item && item->ChildCount())
            trevallo::SetExpandState(item->TypeCode(), (*it)->isExpanded() ? 1 : 0);
    }
}
