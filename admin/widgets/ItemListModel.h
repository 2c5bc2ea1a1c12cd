// The rows of one right-pane list: the shown item's records, found again by identity, with texts,
// images and order from the list's rules. A row shares its record with the item's list, so a record
// the item let go still shows until the row goes; a cleared list empties the rows at once.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "admin/core/ListSettings.h"

#include <QPointer>

class CDVObject;
class CListRules;
class CRecordList;

class CItemListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    using Record = std::shared_ptr<CDVObject>;
    // The icon of an image number of the rules (CListRules::kFileImage: of the cell's text).
    using Images = std::function<QIcon(int32_t image, const std::string& text)>;

    CItemListModel(const CListRules& rules, Images images, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Additions, removals and changes wait for Apply: a busy engine adds and removes rows thousands
    // of times a second, most of them gone before a person could see them. A removed record may be
    // deleted at once: its row shows nothing until then.
    void Add(Record record);
    // False when no row has the identity.
    bool Remove(uint32_t identity);
    // The record of a row or of one waiting to be added; null when none has the identity.
    Record Find(uint32_t identity) const;
    void Changed(uint32_t identity);
    bool HasRemovals() const { return m_removed > 0; }
    // The last record waiting for Apply to add it; null when none waits.
    Record NewestWaiting() const { return m_adding.empty() ? nullptr : m_adding.back(); }
    // The waiting changes to the rows, in as few steps as the view can take them.
    void Apply();
    // -1 when no row has it.
    int FindRow(uint32_t identity) const;
    // Null for a row whose record has gone.
    Record RecordAt(int row) const;
    void Clear();
    // The rows take the list's records and follow its additions, changes and removals (waiting
    // for Apply) and its clearing (at once); a list followed before is let go.
    void Follow(CRecordList& list);
    // Keeps the selection and the current row on their records.
    void Sort(SortOrder order);

  signals:
    // A change waits for Apply.
    void waiting();

  private:
    // Right for a column that asks for it, else none given.
    QVariant AlignmentOf(int column) const;
    void ApplyRemovals();

    const CListRules& m_rules;
    Images m_images;

    std::vector<Record> m_rows;
    std::vector<Record> m_adding;
    QPointer<CRecordList> m_following;
    size_t m_removed = 0;
    int m_changedFirst = INT_MAX;
    int m_changedLast = -1;
};
