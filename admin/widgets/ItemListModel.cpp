#include "admin/widgets/ItemListModel.h"

#include <algorithm>

#include "admin/core/ListRules.h"
#include "shared/records/DVObject.h"

CItemListModel::CItemListModel(const CListRules& rules, Images images, QObject* parent)
    : QAbstractTableModel(parent), m_rules(rules), m_images(std::move(images)) {}

int CItemListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CItemListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rules.Columns().size());
}

QVariant CItemListModel::data(const QModelIndex& index, int role) const {
    CDVObject* record = Record(index.row());
    if (!record) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return QString::fromStdString(m_rules.Text(*record, index.column()));
        case Qt::DecorationRole: {
            int32_t image = m_rules.Image(*record, index.column());
            if (image == -1 || !m_images) return {};
            return m_images(image,
                            image == CListRules::kFileImage ? m_rules.Text(*record, index.column()) : "");
        }
        default:
            return {};
    }
}

QVariant CItemListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    const std::vector<ListColumn>& columns = m_rules.Columns();
    if (section < 0 || section >= static_cast<int>(columns.size())) return {};
    return QString(columns[section].title);
}

void CItemListModel::Add(CDVObject* record) {
    int row = static_cast<int>(m_rows.size());
    beginInsertRows({}, row, row);
    m_rows.push_back(record);
    endInsertRows();
}

bool CItemListModel::Remove(uint32_t identity) {
    int row = FindRow(identity);
    if (row < 0) return false;
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
    return true;
}

int CItemListModel::FindRow(uint32_t identity) const {
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i]->GetId() == identity) return static_cast<int>(i);
    return -1;
}

CDVObject* CItemListModel::Record(int row) const {
    return row >= 0 && row < static_cast<int>(m_rows.size()) ? m_rows[row] : nullptr;
}

void CItemListModel::RowChanged(int row) {
    if (row < 0 || row >= static_cast<int>(m_rows.size())) return;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void CItemListModel::Clear() {
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void CItemListModel::Sort(SortOrder order) {
    if (!m_rules.Sorts() || m_rows.size() < 2) return;
    auto before = [&](const CDVObject* a, const CDVObject* b) {
        int result = m_rules.Compare(*a, *b, order.column);
        return order.descending ? result > 0 : result < 0;
    };
    // Every change notice of an arranged list sorts it, and a new layout makes the view measure
    // every row again: a list still in order keeps its layout.
    if (std::is_sorted(m_rows.begin(), m_rows.end(), before)) return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList kept = persistentIndexList();
    std::vector<CDVObject*> records;
    for (const QModelIndex& index : kept)
        records.push_back(Record(index.row()));
    std::stable_sort(m_rows.begin(), m_rows.end(), before);
    QModelIndexList after;
    for (size_t i = 0; i < records.size(); ++i) {
        auto found = std::find(m_rows.begin(), m_rows.end(), records[i]);
        after.push_back(index(static_cast<int>(found - m_rows.begin()), kept[i].column()));
    }
    changePersistentIndexList(kept, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
