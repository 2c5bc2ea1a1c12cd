/*
 * Mirrors the open connections and their item trees as nested nodes, which Qt reads through model
 * indexes. Each index carries a node pointer, and the nodes hold bare pointers to a connection and
 * an item they do not own. A connection first gets a row of its own; its login fills in the items
 * below, and later signals insert or remove single rows. Structural changes run between the begin
 * and end calls QAbstractItemModel requires, so views stay in step with the nodes. The root node
 * is hidden: the invalid index stands for it.
 */
#include "admin/core/ServerTreeModel.h"

#include <algorithm>

#include "admin/core/DVMachineItem.h"
#include "admin/core/ServerConnection.h"
#include "admin/core/ServerConnections.h"
#include "admin/core/TrevalloDoc.h"
#include "admin/core/TrevalloSettings.h"

namespace {

// An engine's own row has no item and icon id 0.
constexpr int32_t kEngineIconId = 0;

}  // namespace

// Nodes are held by unique_ptr, so a node keeps its address when its siblings' vector grows or
// shifts. The pointers stored in model indexes rely on that.
struct CServerTreeModel::Node {
    Node* parent = nullptr;
    CServerConnection* connection = nullptr;
    CDVMachineItem* item = nullptr;  // null on an engine's row
    bool loggedIn = false;
    std::vector<std::unique_ptr<Node>> children;

    // Searches the parent's list instead of keeping a number, so nothing is renumbered when a
    // sibling comes or goes; the third child gives 2. The root has no parent and must not be
    // asked.
    int Row() const {
        const auto& siblings = parent->children;
        auto at =
            std::find_if(siblings.begin(), siblings.end(), [this](const auto& n) { return n.get() == this; });
        return static_cast<int>(at - siblings.begin());
    }
    // Works in turn with MakeItemNode, which calls back here for each child, so a whole subtree is
    // built in the items' own order. No row signals are sent from here: the caller announces the
    // topmost new row, and the rest arrive with it.
    void AddItems(CDVMachineItem* parentItem) {
        for (size_t i = 0; i < parentItem->ChildCount(); ++i)
            children.push_back(MakeItemNode(parentItem->GetChild(i)));
    }
    // The caller owns the result and must put it among this node's children, since its parent
    // pointer is already set. The connection is copied down so that ConnectionAt need not climb to
    // the engine's row.
    std::unique_ptr<Node> MakeItemNode(CDVMachineItem* child) {
        auto node = std::make_unique<Node>();
        node->parent = this;
        node->connection = connection;
        node->item = child;
        node->AddItems(child);
        return node;
    }
};

CServerTreeModel::CServerTreeModel(CServerConnections& connections, CTrevalloDoc& document,
                                   std::function<QVariant(int32_t)> icon, QObject* parent)
    : QAbstractItemModel(parent), m_icon(std::move(icon)), m_root(std::make_unique<Node>()) {
    // Connections that exist already go through the same handlers as later ones. OnOpened has to
    // come first, because it makes the row that OnLoggedIn looks up.
    for (CServerConnection* connection : connections.Connections()) {
        OnOpened(connection);
        if (connection->GetState() == CServerConnection::State::kLoggedIn) OnLoggedIn(connection);
    }
    connect(&connections, &CServerConnections::opened, this, &CServerTreeModel::OnOpened);
    connect(&connections, &CServerConnections::loggedIn, this, &CServerTreeModel::OnLoggedIn);
    connect(&connections, &CServerConnections::aboutToRemove, this, &CServerTreeModel::OnRemove);
    connect(&document, &CTrevalloDoc::updated, this, &CServerTreeModel::OnHint);
}

// Defined here because Node is incomplete in the header, and unique_ptr needs the full type to
// delete it.
CServerTreeModel::~CServerTreeModel() = default;

// New engines go at the end, so a row's position follows the order of opening. Items are not read
// yet, even if the connection has some; OnLoggedIn does that.
void CServerTreeModel::OnOpened(CServerConnection* connection) {
    connect(connection, &CServerConnection::itemAdded, this, &CServerTreeModel::OnItemAdded);
    connect(connection, &CServerConnection::itemGoing, this, &CServerTreeModel::OnItemGoing);
    int row = static_cast<int>(m_root->children.size());
    beginInsertRows({}, row, row);
    auto node = std::make_unique<Node>();
    node->parent = m_root.get();
    node->connection = connection;
    m_root->children.push_back(std::move(node));
    endInsertRows();
}

void CServerTreeModel::OnLoggedIn(CServerConnection* connection) {
    QModelIndex engine = IndexOf(connection);
    Node* node = NodeAt(engine);
    // A repeated login signal stops here; otherwise the engine's items would be added a second
    // time.
    if (!node || node->loggedIn) return;
    node->loggedIn = true;
    // The last row is inclusive, so 12 items announce rows 0 to 11. With no items the call is
    // skipped, as 0 to -1 is not a valid range.
    if (connection->ItemCount()) {
        beginInsertRows(engine, 0, static_cast<int>(connection->ItemCount()) - 1);
        for (size_t i = 0; i < connection->ItemCount(); ++i)
            node->children.push_back(node->MakeItemNode(connection->GetItem(i)));
        endInsertRows();
    }
    // The login also changes what flags() returns for the engine's row, so views must read it
    // again even when no items came.
    emit dataChanged(engine, engine);
}

void CServerTreeModel::OnRemove(CServerConnection* connection) {
    QModelIndex engine = IndexOf(connection);
    if (!engine.isValid()) return;
    // The nodes below the engine are destroyed with its own, so announcing this one row covers
    // them all.
    beginRemoveRows({}, engine.row(), engine.row());
    m_root->children.erase(m_root->children.begin() + engine.row());
    endRemoveRows();
}

void CServerTreeModel::OnItemAdded(CDVMachineItem* parent, int row) {
    // Before the login the whole tree comes at once.
    QModelIndex at = IndexOf(parent);
    Node* node = NodeAt(at);
    CDVMachineItem* child = parent->GetChild(static_cast<size_t>(row));
    // A parent without a row gives no node, which is how additions before the login are passed
    // over. The row may equal the number of children, which appends; anything greater is ignored.
    if (!node || !child || row > static_cast<int>(node->children.size())) return;
    beginInsertRows(at, row, row);
    node->children.insert(node->children.begin() + row, node->MakeItemNode(child));
    endInsertRows();
}

void CServerTreeModel::OnItemGoing(CDVMachineItem* item) {
    // Those below it were shown under its row and go with it.
    QModelIndex at = IndexOf(item);
    Node* node = NodeAt(at);
    if (!node) return;
    // Taken before the removal, while the node is still alive: parent() reads the node behind the
    // index, and the erase destroys it.
    QModelIndex parentIndex = at.parent();
    beginRemoveRows(parentIndex, at.row(), at.row());
    node->parent->children.erase(node->parent->children.begin() + at.row());
    endRemoveRows();
}

void CServerTreeModel::OnHint(int32_t hint, const CUpdateHint&) {
    // The Options sheet turned the tooltips on or off.
    if (hint != HINT_TOOLTIPS) return;
    // One dataChanged may only span rows of the same parent, so each level sends its own and then
    // descends. The std::function is what lets the lambda call itself.
    std::function<void(const QModelIndex&)> each = [&](const QModelIndex& parent) {
        int rows = rowCount(parent);
        if (!rows) return;
        emit dataChanged(index(0, 0, parent), index(rows - 1, 0, parent), {Qt::ToolTipRole});
        for (int r = 0; r < rows; ++r)
            each(index(r, 0, parent));
    };
    each({});
}

// An invalid index gives null, not the root. index() and rowCount() therefore choose the root
// themselves, while the other callers treat null as no row.
CServerTreeModel::Node* CServerTreeModel::NodeAt(const QModelIndex& index) const {
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : nullptr;
}

// The root maps to the invalid index, which is how Qt recognises the top level; parent() of an
// engine's row depends on this.
QModelIndex CServerTreeModel::IndexOfNode(const Node* node) const {
    if (!node || node == m_root.get()) return {};
    return createIndex(node->Row(), 0, const_cast<Node*>(node));
}

CDVMachineItem* CServerTreeModel::ItemAt(const QModelIndex& index) const {
    Node* node = NodeAt(index);
    return node ? node->item : nullptr;
}

CServerConnection* CServerTreeModel::ConnectionAt(const QModelIndex& index) const {
    Node* node = NodeAt(index);
    return node ? node->connection : nullptr;
}

QModelIndex CServerTreeModel::IndexOf(const CServerConnection* connection) const {
    for (const auto& node : m_root->children)
        if (node->connection == connection) return IndexOfNode(node.get());
    return {};
}

// Searches each engine's tree depth first, so the cost grows with the number of rows shown.
QModelIndex CServerTreeModel::IndexOf(const CDVMachineItem* item) const {
    std::function<const Node*(const Node&)> find = [&](const Node& node) -> const Node* {
        if (node.item == item) return &node;
        for (const auto& child : node.children)
            if (const Node* found = find(*child)) return found;
        return nullptr;
    };
    // An engine's row has a null item, so without this test a null argument would match the first
    // engine.
    if (!item) return {};
    for (const auto& engine : m_root->children)
        if (const Node* found = find(*engine)) return IndexOfNode(found);
    return {};
}

QModelIndex CServerTreeModel::index(int row, int column, const QModelIndex& parent) const {
    const Node* node = parent.isValid() ? NodeAt(parent) : m_root.get();
    if (column != 0 || row < 0 || row >= static_cast<int>(node->children.size())) return {};
    return createIndex(row, 0, node->children[static_cast<size_t>(row)].get());
}

QModelIndex CServerTreeModel::parent(const QModelIndex& child) const {
    Node* node = NodeAt(child);
    return node ? IndexOfNode(node->parent) : QModelIndex();
}

int CServerTreeModel::rowCount(const QModelIndex& parent) const {
    // By Qt's convention only column 0 has children.
    if (parent.column() > 0) return 0;
    const Node* node = parent.isValid() ? NodeAt(parent) : m_root.get();
    return static_cast<int>(node->children.size());
}

int CServerTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant CServerTreeModel::data(const QModelIndex& index, int role) const {
    Node* node = NodeAt(index);
    if (!node) return {};
    CDVMachineItem* item = node->item;
    switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(item ? item->Name() : node->connection->ServerName());
        case Qt::ToolTipRole:
            // The setting is read on each request, so OnHint only has to make the views ask again.
            return item && trevallo::Tooltips() ? QVariant(QString::fromStdString(item->Description()))
                                                : QVariant();
        case Qt::DecorationRole:
            return m_icon ? m_icon(item ? item->IconId() : kEngineIconId) : QVariant();
        case kTypeCodeRole:
            return item ? item->TypeCode() : 0;
        case kIconIdRole:
            return item ? item->IconId() : kEngineIconId;
        default:
            return {};
    }
}

Qt::ItemFlags CServerTreeModel::flags(const QModelIndex& index) const {
    Node* node = NodeAt(index);
    if (!node) return Qt::NoItemFlags;
    // An engine's row waits for its login.
    if (!node->item && !node->loggedIn) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (node->item && node->item->CanAcceptDrop()) flags |= Qt::ItemIsDropEnabled;
    return flags;
}
