/*
 * Keeps owned record copies in sorted order and presents them to Qt views as a flat table. Add
 * finds a new row's place by binary search, which works only because SortBy reorders all the rows
 * whenever the sort parameter changes. Header clicks and Qt's own sort call both end in SortBy.
 * Cell text and ordering come from the functions given to the constructor.
 */
#include "ui/core/DialogListModel.h"

#include <algorithm>
#include <numeric>

#include "shared/records/DVObject.h"

CDialogListModel::CDialogListModel(std::vector<Column> columns, TextOf textOf, Compare compare,
                                   QObject* parent)
    : QAbstractTableModel(parent),
      m_columns(std::move(columns)),
      m_textOf(std::move(textOf)),
      m_compare(std::move(compare)) {}

CDialogListModel::~CDialogListModel() = default;

// The reversed order flips the comparison instead of the finished list, so records that compare
// equal are still equal and keep their relative places in a stable sort.
bool CDialogListModel::Before(const CDVObject& a, const CDVObject& b) const {
    int order = m_compare(a, b, SortColumn());
    return Reversed() ? order > 0 : order < 0;
}

int CDialogListModel::Add(const CDVObject& record) {
    std::unique_ptr<CDVObject> copy = CopyRecord(record);
    // The upper bound puts a record after those equal to it.
    auto place = std::upper_bound(m_rows.begin(), m_rows.end(), copy,
                                  [this](const auto& a, const auto& b) { return Before(*a, *b); });
    // The row is worked out before the insert, which may invalidate `place`.
    int row = static_cast<int>(place - m_rows.begin());
    beginInsertRows({}, row, row);
    m_rows.insert(place, std::move(copy));
    endInsertRows();
    return row;
}

void CDialogListModel::Remove(int row) {
    if (row < 0 || row >= rowCount()) return;
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
}

void CDialogListModel::Clear() {
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void CDialogListModel::SortBy(uint32_t parameter) {
    // The reversed bit is masked off before the check, so 0x80000001 is tested as column 1. A
    // column that does not exist leaves the order unchanged.
    if (static_cast<int>(parameter & ~kReversed) >= columnCount()) return;
    m_sort = parameter;
    // Views must hear of the change before any row moves, so that they can store their persistent
    // indexes.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<size_t> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [this](size_t a, size_t b) { return Before(*m_rows[a], *m_rows[b]); });
    std::vector<std::unique_ptr<CDVObject>> sorted;
    // `order` maps new place to old row, and `newRow` is its inverse. Rows C, A, B give order {1,
    // 2, 0} and newRow {2, 0, 1}.
    std::vector<int> newRow(m_rows.size());
    for (size_t place = 0; place < order.size(); ++place) {
        newRow[order[place]] = static_cast<int>(place);
        sorted.push_back(std::move(m_rows[order[place]]));
    }
    m_rows = std::move(sorted);
    // Selections and the current row follow their records.
    QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    for (const QModelIndex& index : before)
        after.push_back(
            index.isValid() ? this->index(newRow[static_cast<size_t>(index.row())], index.column()) : index);
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    emit sortChanged(m_sort);
}

void CDialogListModel::SortOnClick(int column) {
    uint32_t parameter = static_cast<uint32_t>(column);
    // Takes the opposite of the current reversed bit. Another column gets no bit and so starts
    // ascending.
    if (column == SortColumn()) parameter |= ~m_sort & kReversed;
    SortBy(parameter);
}

int CDialogListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CDialogListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant CDialogListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    if (role == Qt::DisplayRole) return m_textOf(Record(index.row()), index.column());
    if (role == Qt::DecorationRole && index.column() == 0) return m_icon;
    return {};
}

QVariant CDialogListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return {};
    return m_columns[static_cast<size_t>(section)].title;
}

void CDialogListModel::sort(int column, Qt::SortOrder order) {
    // Qt passes -1 to ask for no sorting; the list then keeps its present order.
    if (column < 0) return;
    SortBy(static_cast<uint32_t>(column) | (order == Qt::DescendingOrder ? kReversed : 0));
}
