// The rows of one right-pane list: the shown item's records, found again by identity, with texts,
// images and order from the list's rules. The records belong to the item, never to the model.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "admin/core/ListSettings.h"

class CDVObject;
class CListRules;

class CItemListModel : public QAbstractTableModel {
  public:
    // The icon of an image number of the rules (CListRules::kFileImage: of the cell's text).
    using Images = std::function<QIcon(int32_t image, const std::string& text)>;

    CItemListModel(const CListRules& rules, Images images, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void Add(CDVObject* record);
    // False when no row has the identity.
    bool Remove(uint32_t identity);
    // -1 when no row has it.
    int FindRow(uint32_t identity) const;
    CDVObject* Record(int row) const;
    void RowChanged(int row);
    void Clear();
    // Keeps the selection and the current row on their records.
    void Sort(SortOrder order);

  private:
    const CListRules& m_rules;
    Images m_images;
    std::vector<CDVObject*> m_rows;
};
