// The base of every right-pane list: one row per record of the shown item, fed by the item's hints;
// columns whose widths and places are remembered per list; sorting by column kind with the header's
// arrow; the View menu's arrange commands, Select All and Invert; the context menu of the focused
// row; Enter and double click open a row.
#pragma once

#include <QTimer>
#include <QTreeView>

#include <memory>
#include <optional>
#include <vector>

#include "admin/core/ListRules.h"
#include "admin/core/ListSettings.h"
#include "admin/widgets/ItemListModel.h"
#include "admin/widgets/TrevalloView.h"

class CDVObject;
class CPopupMenuBuilder;

class CItemListView : public CDVTrevalloView {
  public:
    CItemListView(const ViewContext& context, std::unique_ptr<CListRules> rules,
                  CItemListModel::Images images, bool singleSelection);
    ~CItemListView() override;

    bool TakesCommand(int32_t command) const override;
    bool IsCommandChecked(int32_t command) const override;
    void OnCommand(int32_t command) override;
    void ShowContextMenu() override;
    int32_t HelpId() const override { return m_rules->HelpId(); }

    QTreeView* List() const { return m_list; }
    CItemListModel* Model() const { return m_model; }
    const CListRules& Rules() const { return *m_rules; }
    std::vector<CItemListModel::Record> SelectedRecords() const;

  protected:
    // Puts the item's records in the rows once the item was asked to refresh (which sends its
    // request to the engine), and follows its record list; sorted when the list arranges itself.
    void LoadItems();
    void OnUpdate(int32_t hint, const CUpdateHint& data) override;
    // Rows removed and waiting for Apply go with the rest.
    void OnItemGoing() override;
    // After the rows took the hints' additions, removals and changes.
    virtual void RowsChanged() {}
    // The kept record takes the changed one's values (an item may hand over a temporary).
    virtual void TakeChange(CDVObject& kept, const CDVObject& changed);
    virtual void FillContextMenu(CPopupMenuBuilder& menu, bool onRow) {}
    virtual void OpenSelected() {}
    // New, Edit and Delete of a list that edits its records: New while a record can be added, Edit
    // with one row selected, Delete with any; nothing for other commands. OnCommand runs them as
    // AddRecord, OpenSelected and DeleteSelected.
    std::optional<bool> TakesRecordCommand(int32_t command, bool canAdd) const;
    virtual void AddRecord() {}
    virtual void DeleteSelected() {}
    // Edit (in bold, as what a double click does) and Delete on a row, New anywhere.
    void FillRecordMenu(CPopupMenuBuilder& menu, bool onRow) const;
    void EmptyRows() { m_model->Clear(); }
    // The row of a record the item adds takes the focus; the selection stays as it is.
    void FocusAddedRows() { m_focusAdded = true; }

  private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void ApplyListStyle();
    void SortBy(SortOrder order);
    void ShowArrow(SortOrder order);
    void SelectAll();
    void InvertSelection();
    void TrackContextMenu(const QPoint& at, bool onRow);
    void SaveColumns() const;
    // A busy engine changes rows thousands of times a second: the list takes them at most every
    // kApplyMs, a person sees no difference.
    void ApplyRows();
    static constexpr int kApplyMs = 200;

    std::unique_ptr<CListRules> m_rules;
    CListSettings m_settings;
    CListSort m_sort;
    QTreeView* m_list;
    CItemListModel* m_model;
    bool m_singleSelection;
    // Read once: every hint asks, and the settings live in files.
    bool m_autoArrange;
    bool m_focusAdded = false;
    QTimer m_apply;
};
