// The left pane: a view on the tree model, one row per engine logged in to with its items below.
// It restores the selected and expanded rows after a login and saves them when it goes, turns the
// selection into the right pane's item, gives each item its context menu and takes dropped
// Internet shortcuts for the items that take sites.
#pragma once

#include <QPersistentModelIndex>
#include <QTreeView>

#include <cstdint>
#include <string>
#include <vector>

#include "admin/widgets/DroppedShortcuts.h"

class CCoolMenuManager;
class CDVMachineItem;
class CServerConnection;
class CServerConnections;
class CServerTreeModel;

class CServerTreeView : public QTreeView {
    Q_OBJECT
  public:
    CServerTreeView(CServerConnections& connections, CServerTreeModel& model, const CCoolMenuManager& menus,
                    QWidget* parent = nullptr);
    ~CServerTreeView() override;

    CServerTreeModel& Model() const { return m_model; }
    // The connection of the selected row; null when none is selected.
    CServerConnection* CurrentConnection() const;
    CDVMachineItem* SelectedItem() const;
    // Selects the item's row, its parents expanded.
    void Select(const CDVMachineItem* item);
    // The selected row's context menu, at its label (Shift+F10, the menu key).
    void ShowContextMenuForSelection();

  signals:
    // The selected row changed: its item's type code (0 for an engine's own row or none) and item.
    void itemSelected(int32_t typeCode, CDVMachineItem* item);
    // A context-menu command for the right pane.
    void paneCommand(int32_t command);
    // Internet shortcuts were dropped on a row whose item takes sites (on the right pane's list
    // when `item` is null): the item makes a record of each.
    void sitesDropped(CDVMachineItem* item, const std::vector<std::string>& names,
                      const std::vector<std::string>& urls);

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

  private:
    // The row's item menu at a screen point; false when the row has no item.
    bool ShowContextMenu(const QModelIndex& row, const QPoint& at);
    void OnLoggedIn(CServerConnection* connection);
    void ExpandAsStored(const QModelIndex& parent);
    void SelectLastSelected(const QModelIndex& engine);
    void SaveState() const;
    void SetDropTarget(const QModelIndex& row);

    CServerConnections& m_connections;
    CServerTreeModel& m_model;
    const CCoolMenuManager& m_menus;
    DroppedShortcuts m_dropped;
    QPersistentModelIndex m_dropTarget;
};
