// The left pane: one node per engine the program is logged in to, with that engine's items below
// it. It owns the connections: it runs the login dialog, opens a connection per chosen engine,
// shows a refused login or a version mismatch and asks again, drops an engine whose connection
// ended, and gives each item its context menu and tooltip.
#pragma once

#include <QTreeWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "admin/core/DVMachineItem.h"
#include "admin/core/ServerConnection.h"
#include "admin/core/UpdateHints.h"
#include "admin/widgets/DroppedShortcuts.h"

class CCoolMenuManager;
class CTrevalloApp;
class CTrevalloDoc;

class CServerTreeView : public QTreeWidget {
    Q_OBJECT
  public:
    CServerTreeView(CTrevalloApp& app, CTrevalloDoc& document, const CCoolMenuManager& menus,
                    QWidget* parent = nullptr);
    ~CServerTreeView() override;

    // The first connect, as "When Starting" says; later ones come from File > Connect.
    void Start();
    // Connects to a saved server (File's recent servers); false when the list does not have it.
    bool ConnectToRecentServer(const std::string& name);

    // The connection of the selected node; null when none is selected.
    CServerConnection* CurrentConnection() const;
    CDVMachineItem* SelectedItem() const;
    bool IsConnected() const;
    // While a login is awaited.
    bool IsFilling() const;
    // The selected node's context menu, at its label (Shift+F10, the menu key).
    void ShowContextMenuForSelection();
    const std::vector<CServerConnection*>& Connections() const { return m_connections; }

  signals:
    // The selected node changed: its item's type code (0 for an engine's own node or none) and item.
    void itemSelected(int32_t typeCode, CDVMachineItem* item);
    // The selected node belongs to another engine (null: none).
    void currentConnectionChanged(CServerConnection* connection);
    // A context-menu command for the right pane.
    void paneCommand(int32_t command);
    // Internet shortcuts were dropped on a node whose item takes sites (on the right pane's list
    // when `item` is null): the item makes a record of each.
    void sitesDropped(CDVMachineItem* item, const std::vector<std::string>& names,
                      const std::vector<std::string>& urls);
    // An engine was logged in to or dropped.
    void connectionsChanged();
    // An engine was logged in to: the recent-servers list changed.
    void recentServersChanged();

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // The node's item menu at a screen point; false when the node has no item.
    bool ShowContextMenu(QTreeWidgetItem* node, const QPoint& at);
    void OnHint(int32_t hint, const CUpdateHint& data);
    void ScheduleConnect();
    void Connect();
    // Runs the login dialog; false on Cancel.
    bool RunLoginDialog();
    void Open(bool addedToList);
    void OnLoginFinished(CServerConnection* connection, CServerConnection::State state);
    void OnClosed(CServerConnection* connection, const QString& text);
    void ShowEngineMessage(CServerConnection* connection, const QString& text, uint32_t style);
    void Remove(CServerConnection* connection);
    void CloseSelected();

    QTreeWidgetItem* EngineNode(const CServerConnection* connection) const;
    void InsertItems(QTreeWidgetItem* parent, CDVMachineItem* item);
    void SelectLastSelected(QTreeWidgetItem* engine);
    void SetTooltips();
    void SaveState() const;
    void OnCurrentChanged(QTreeWidgetItem* current);
    void SetDropTarget(QTreeWidgetItem* node);

    CTrevalloApp& m_app;
    CTrevalloDoc& m_document;
    const CCoolMenuManager& m_menus;
    std::vector<CServerConnection*> m_connections;
    // Whether the login dialog of each attempt added its server to the saved list.
    std::vector<std::pair<CServerConnection*, bool>> m_added;
    bool m_pending = true;
    bool m_startup = true;
    bool m_forceLogin = false;
    bool m_deleting = false;
    bool m_lastChoiceAdded = false;
    CServerConnection* m_current = nullptr;
    DroppedShortcuts m_dropped;
    QTreeWidgetItem* m_dropTarget = nullptr;
};
