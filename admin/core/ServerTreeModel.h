// The left pane's rows: one per engine of the connection list, disabled until its login is accepted,
// with that engine's items below it. Items know nothing of their rows; an engine's rows go before
// its connection does, an item's row before the item does, and an item added later gets its row.
#pragma once

#include <QAbstractItemModel>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "admin/core/UpdateHints.h"

class CDVMachineItem;
class CServerConnection;
class CServerConnections;
class CTrevalloDoc;

class CServerTreeModel : public QAbstractItemModel {
    Q_OBJECT
  public:
    // The item's type code (0 on an engine's row) and its icon id.
    static constexpr int kTypeCodeRole = Qt::UserRole;
    static constexpr int kIconIdRole = Qt::UserRole + 1;

    // `icon` makes the decoration of an icon id (the windows' artwork).
    CServerTreeModel(CServerConnections& connections, CTrevalloDoc& document,
                     std::function<QVariant(int32_t iconId)> icon = {}, QObject* parent = nullptr);
    ~CServerTreeModel() override;

    CDVMachineItem* ItemAt(const QModelIndex& index) const;
    // The engine a row belongs to.
    CServerConnection* ConnectionAt(const QModelIndex& index) const;
    QModelIndex IndexOf(const CDVMachineItem* item) const;
    QModelIndex IndexOf(const CServerConnection* connection) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // None: the tree's one column has no title, and a screen reader read the default "1".
    QVariant headerData(int, Qt::Orientation, int) const override { return {}; }
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    struct Node;
    Node* NodeAt(const QModelIndex& index) const;
    QModelIndex IndexOfNode(const Node* node) const;
    void OnOpened(CServerConnection* connection);
    void OnLoggedIn(CServerConnection* connection);
    void OnRemove(CServerConnection* connection);
    void OnItemAdded(CDVMachineItem* parent, int row);
    void OnItemGoing(CDVMachineItem* item);
    void OnHint(int32_t hint, const CUpdateHint& data);

    std::function<QVariant(int32_t)> m_icon;
    std::unique_ptr<Node> m_root;
};
