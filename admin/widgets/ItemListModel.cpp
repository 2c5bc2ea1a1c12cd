/*
 * Feeds a table view from shared records and gathers changes so the view hears of them in batches.
 * Additions wait in their own list, a removed record leaves a null in its row, and changed rows
 * widen one range; Apply turns these into model signals in the order changes, removals, additions.
 * Until then row numbers match what the view believes, which Qt's models require. Sort applies
 * what waits before it reorders, while Clear drops rows and waiting work together.
 */
#include "admin/widgets/ItemListModel.h"

#include <algorithm>

#include "admin/core/ListRules.h"
#include "shared/records/DVObject.h"
#include "ui/core/RecordList.h"

CItemListModel::CItemListModel(const CListRules& rules, Images images, QObject* parent)
    : QAbstractTableModel(parent), m_rules(rules), m_images(std::move(images)) {}

// The table is flat: a valid parent is a cell, and a cell has no children.
int CItemListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CItemListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rules.Columns().size());
}

QVariant CItemListModel::data(const QModelIndex& index, int role) const {
    Record record = RecordAt(index.row());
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
        case Qt::TextAlignmentRole:
            return AlignmentOf(index.column());
        default:
            return {};
    }
}

QVariant CItemListModel::AlignmentOf(int column) const {
    const std::vector<ListColumn>& columns = m_rules.Columns();
    // Other columns keep the view's own alignment.
    if (column < 0 || column >= static_cast<int>(columns.size()) || !columns[column].alignRight) return {};
    return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
}

QVariant CItemListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole) return AlignmentOf(section);
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    const std::vector<ListColumn>& columns = m_rules.Columns();
    if (section < 0 || section >= static_cast<int>(columns.size())) return {};
    return QString(columns[section].title);
}

void CItemListModel::Add(Record record) {
    if (record) m_adding.push_back(std::move(record));
}

// Makes connections but fetches nothing: records already in the list have to be added by the
// caller. The signal handlers emit waiting, whereas a direct call to Add, Remove or Changed does
// not, so such a caller sees to Apply itself.
void CItemListModel::Follow(CRecordList& list) {
    if (m_following) m_following->disconnect(this);
    m_following = &list;
    connect(&list, &CRecordList::added, this, [this](const Record& record) {
        Add(record);
        emit waiting();
    });
    connect(&list, &CRecordList::changed, this, [this](uint32_t identity) {
        Changed(identity);
        emit waiting();
    });
    connect(&list, &CRecordList::aboutToRemove, this, [this](uint32_t identity) {
        if (Remove(identity)) emit waiting();
    });
    connect(&list, &CRecordList::aboutToClear, this, &CItemListModel::Clear);
}

bool CItemListModel::Remove(uint32_t identity) {
    // The newest come and go first.
    auto waiting = std::find_if(m_adding.rbegin(), m_adding.rend(),
                                [&](const Record& record) { return record->GetId() == identity; });
    if (waiting != m_adding.rend()) {
        // A reverse iterator's base lies one past its element. For the last of three, base is 3
        // and next(...).base() is 2, the element to erase.
        m_adding.erase(std::next(waiting).base());
        return true;
    }
    int row = FindRow(identity);
    if (row < 0) return false;
    // Blanked, not erased, since the row count may change only between beginRemoveRows and
    // endRemoveRows. m_removed has to equal the number of nulls, as ApplyRemovals stops when it
    // reaches zero.
    m_rows[row] = nullptr;
    ++m_removed;
    return true;
}

CItemListModel::Record CItemListModel::Find(uint32_t identity) const {
    if (Record record = RecordAt(FindRow(identity))) return record;
    for (const Record& record : m_adding)
        if (record->GetId() == identity) return record;
    return nullptr;
}

// Keeps one span, not a list: changes to rows 7, 2 and 5 give 2 to 7, and the rows between are
// repainted too. A record still waiting to be added has no row and needs no mark, since it is
// inserted with its current values.
void CItemListModel::Changed(uint32_t identity) {
    int row = FindRow(identity);
    if (row < 0) return;
    m_changedFirst = std::min(m_changedFirst, row);
    m_changedLast = std::max(m_changedLast, row);
}

void CItemListModel::Apply() {
    // Comes before the removals because the span holds row numbers from before they shift. With no
    // change the span is INT_MAX to -1, which fails the test.
    if (m_changedFirst <= m_changedLast)
        emit dataChanged(index(m_changedFirst, 0), index(m_changedLast, columnCount() - 1));
    m_changedFirst = INT_MAX;
    m_changedLast = -1;
    ApplyRemovals();
    if (m_adding.empty()) return;
    int first = static_cast<int>(m_rows.size());
    // Qt takes the last row inclusively: three records added to ten rows are announced as 10 to
    // 12.
    beginInsertRows({}, first, first + static_cast<int>(m_adding.size()) - 1);
    m_rows.insert(m_rows.end(), m_adding.begin(), m_adding.end());
    m_adding.clear();
    endInsertRows();
}

// For rows A, null, null, B, null the first step removes row 4, B is passed over, and the second
// removes rows 1 to 2. m_removed goes 3, 2, 0 and the loop ends without looking at A.
void CItemListModel::ApplyRemovals() {
    // Each run of gone rows in one step, from the last, so that the rows before keep their places.
    for (int end = static_cast<int>(m_rows.size()); m_removed > 0 && end > 0;) {
        if (m_rows[end - 1]) {
            --end;
            continue;
        }
        int begin = end - 1;
        while (begin > 0 && !m_rows[begin - 1])
            --begin;
        beginRemoveRows({}, begin, end - 1);
        m_rows.erase(m_rows.begin() + begin, m_rows.begin() + end);
        m_removed -= static_cast<size_t>(end - begin);
        endRemoveRows();
        end = begin;
    }
}

int CItemListModel::FindRow(uint32_t identity) const {
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i] && m_rows[i]->GetId() == identity) return static_cast<int>(i);
    return -1;
}

CItemListModel::Record CItemListModel::RecordAt(int row) const {
    return row >= 0 && row < static_cast<int>(m_rows.size()) ? m_rows[row] : nullptr;
}

void CItemListModel::Clear() {
    beginResetModel();
    m_rows.clear();
    m_adding.clear();
    m_removed = 0;
    // A span left over from the old rows would make the next Apply announce changes to rows that
    // are gone.
    m_changedFirst = INT_MAX;
    m_changedLast = -1;
    endResetModel();
}

void CItemListModel::Sort(SortOrder order) {
    if (!m_rules.Sorts()) return;
    // Clears out the nulls first, as the comparison dereferences each record.
    Apply();
    if (m_rows.size() < 2) return;
    // Descending tests for greater instead of negating less, so equal records stay neither before
    // the other. The order remains a valid one for sorting, and ties keep their places in both
    // directions.
    auto before = [&](const Record& a, const Record& b) {
        int result = m_rules.Compare(*a, *b, order.column);
        return order.descending ? result > 0 : result < 0;
    };
    // Every change notice of an arranged list sorts it, and a new layout makes the view measure
    // every row again: a list still in order keeps its layout.
    if (std::is_sorted(m_rows.begin(), m_rows.end(), before)) return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Qt keeps the selection and current row as persistent indexes, which hold row numbers. Their
    // records are noted before the sort and found again after it: a selected record that moves
    // from row 4 to row 0 has its index moved to row 0, in the same column.
    const QModelIndexList kept = persistentIndexList();
    std::vector<Record> records;
    for (const QModelIndex& index : kept)
        records.push_back(RecordAt(index.row()));
    std::stable_sort(m_rows.begin(), m_rows.end(), before);
    QModelIndexList after;
    for (size_t i = 0; i < records.size(); ++i) {
        auto found = std::find(m_rows.begin(), m_rows.end(), records[i]);
        after.push_back(index(static_cast<int>(found - m_rows.begin()), kept[i].column()));
    }
    changePersistentIndexList(kept, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
