/*
 * Shows an item's records in a tree view used as a flat list, and handles its sorting, selection,
 * commands and context menu. LoadItems fills the model and makes it follow the item's record list;
 * later changes collect in the model until a single-shot timer calls ApplyRows, which applies
 * them, sorts again under auto-arrange and repairs the focus. Menu choices and the Delete key go
 * through OnCommand, which asks TakesCommand first. Opening, adding and deleting records are left
 * to other methods that this code just calls.
 */
#include "admin/widgets/ItemListView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "admin/core/ColumnKinds.h"
#include "admin/core/DVMachineItem.h"
#include "admin/core/TrevalloSettings.h"
#include "admin/widgets/CommandIds.h"
#include "admin/widgets/ListDropTarget.h"
#include "shared/records/DVMessage.h"
#include "ui/ListStyle.h"
#include "ui/MenuFlags.h"
#include "ui/PopupMenuBuilder.h"

namespace {

// The "View"/"List" bit for one-click activation; ApplyListStyle takes the others.
constexpr int32_t kOneClickActivate = 0x40;

}  // namespace

CItemListView::CItemListView(const ViewContext& context, std::unique_ptr<CListRules> rules,
                             CItemListModel::Images images, bool singleSelection)
    : CDVTrevalloView(context),
      m_rules(std::move(rules)),
      m_settings(*m_rules),
      m_sort(*m_rules, m_settings),
      m_list(new QTreeView(this)),
      m_model(new CItemListModel(*m_rules, std::move(images), this)),
      m_singleSelection(singleSelection),
      m_autoArrange(m_settings.AutoArrange()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    m_list->setModel(m_model);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(singleSelection ? QAbstractItemView::SingleSelection
                                             : QAbstractItemView::ExtendedSelection);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setAccessibleName(QString(m_rules->ListName()));
    setFocusProxy(m_list);
    // Asked at the time of a drop, not now, so the answer follows whatever item the view then has.
    auto* drops = new CListDropTarget(*m_list, [this] { return Item() && Item()->CanAcceptDrop(); });
    connect(drops, &CListDropTarget::sitesDropped, this, &CDVTrevalloView::sitesDropped);

    QHeaderView* header = m_list->header();
    header->setStretchLastSection(false);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    for (int column = 0; column < m_model->columnCount(); ++column)
        header->resizeSection(column, m_settings.ColumnWidth(column));
    std::vector<int> order = m_settings.ColumnOrder();
    // Places are filled from the left, and each move shifts other columns, so the visual index is
    // read anew every time. For the order 2, 0, 1 the first step moves column 2 to the front and
    // the other two already fit.
    for (int place = 0; place < static_cast<int>(order.size()); ++place)
        header->moveSection(header->visualIndex(order[place]), place);
    ApplyListStyle();

    connect(header, &QHeaderView::sectionClicked, this, [this](int column) {
        // A column with a negative kind has no sort order, so a click on its header does nothing.
        if (m_rules->ColumnKind(column) < 0) return;
        SortBy(m_sort.ByHeaderClick(column));
    });
    connect(m_list, &QTreeView::doubleClicked, this, [this] { OpenSelected(); });
    connect(m_list, &QTreeView::clicked, this, [this] {
        // The style is read at each click, so a changed setting works without connecting again.
        if (trevallo::ListStyle() & kOneClickActivate) OpenSelected();
    });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // A click below the last row gives an invalid index, and the menu is then built as for no
        // row.
        QModelIndex row = m_list->indexAt(at);
        TrackContextMenu(m_list->viewport()->mapToGlobal(at), row.isValid());
    });
    m_apply.setSingleShot(true);
    connect(&m_apply, &QTimer::timeout, this, [this] { ApplyRows(); });
    connect(m_model, &CItemListModel::waiting, this, [this] {
        // A running timer is left alone. Restarting it at every change would let a steady stream
        // of changes put off the update for as long as it lasted.
        if (!m_apply.isActive()) m_apply.start(kApplyMs);
    });
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { emit commandsChanged(); });
    m_list->installEventFilter(this);
}

CItemListView::~CItemListView() {
    // Has to precede the delete, as the widths and the order are read from the list's header.
    SaveColumns();
    // The list goes while the rules its model reads are still here: a list shown as a window of its
    // own is hidden, and its header asks for titles, as the window goes.
    delete m_list;
}

// The loop counter serves twice: as a column's own number for its width, and as a place on screen
// for the order. The saved order therefore names the column at each place, which is the form the
// constructor reads back.
void CItemListView::SaveColumns() const {
    QHeaderView* header = m_list->header();
    std::vector<int> order;
    for (int column = 0; column < m_model->columnCount(); ++column) {
        m_settings.SetColumnWidth(column, header->sectionSize(column));
        order.push_back(header->logicalIndex(column));
    }
    m_settings.SetColumnOrder(order);
}

void CItemListView::ApplyListStyle() {
    ::ApplyListStyle(*m_list, trevallo::ListStyle());
}

void CItemListView::LoadItems() {
    CDVMachineItem* item = Item();
    if (!item) return;
    item->Refresh();
    // Follows after Refresh and before the loop: a record that Refresh itself adds would otherwise
    // come in twice, once by signal and once from Records.
    m_model->Follow(item->RecordList());
    for (const auto& record : item->Records())
        m_model->Add(record);
    // Applied directly so that the rows are there on return, without waiting for the timer.
    m_model->Apply();
    if (m_autoArrange) SortBy(m_sort.Current());
}

void CItemListView::SortBy(SortOrder order) {
    if (!m_rules->Sorts()) return;
    m_model->Sort(order);
    // Set even when the sort found the rows already in order. Until the first sort the header
    // shows no arrow.
    ShowArrow(order);
}

void CItemListView::ShowArrow(SortOrder order) {
    QHeaderView* header = m_list->header();
    header->setSortIndicatorShown(true);
    header->setSortIndicator(order.column, order.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// The hint may carry the very record the row holds, and there is then nothing to copy.
void CItemListView::TakeChange(CDVObject& kept, const CDVObject& changed) {
    if (&kept != &changed) kept.CopyFrom(changed);
}

void CItemListView::OnUpdate(int32_t hint, const CUpdateHint& data) {
    if (hint == HINT_LIST_STYLE) {
        ApplyListStyle();
        return;
    }
    // Additions, removals and clearing come from the item's record list; a change hint may carry
    // values the item does not keep.
    if (data.item != Item() || !Item() || !data.record || hint != m_rules->Hints().changed) return;
    // Also finds a record that still waits for its row, so its new values are in place when the
    // row appears.
    CItemListModel::Record kept = m_model->Find(data.record->GetId());
    if (!kept) return;
    TakeChange(*kept, *data.record);
    m_model->Changed(data.record->GetId());
    // Calling Changed directly emits no waiting signal, so the timer is started here.
    if (!m_apply.isActive()) m_apply.start(kApplyMs);
}

// Stops the timer before emptying the model, so no late ApplyRows runs for the item that is going.
void CItemListView::OnItemGoing() {
    m_apply.stop();
    m_model->Clear();
}

void CItemListView::ApplyRows() {
    // Both this and the newest addition are read before Apply, which uses up the removals and the
    // waiting list.
    bool removing = m_model->HasRemovals();
    CItemListModel::Record added = m_focusAdded ? m_model->NewestWaiting() : nullptr;
    m_model->Apply();
    if (m_autoArrange) SortBy(m_sort.Current());
    // Looked up by identity after the sort, since the record need not be in the last row any more.
    int addedRow = added ? m_model->FindRow(added->GetId()) : -1;
    if (addedRow >= 0) {
        QModelIndex row = m_model->index(addedRow, 0);
        // NoUpdate moves the focus and leaves the selection as the user made it.
        m_list->selectionModel()->setCurrentIndex(row, QItemSelectionModel::NoUpdate);
        m_list->scrollTo(row);
    } else if (removing && !m_list->currentIndex().isValid() && m_model->rowCount() > 0) {
        // A list keeps a focused row while it has rows.
        m_list->selectionModel()->setCurrentIndex(m_model->index(0, 0), QItemSelectionModel::NoUpdate);
    }
    RowsChanged();
}

// A removed row stays selectable until the next Apply but has no record, so it is skipped. The
// count can thus be lower than the number of highlighted rows.
std::vector<CItemListModel::Record> CItemListView::SelectedRecords() const {
    std::vector<CItemListModel::Record> records;
    for (const QModelIndex& index : m_list->selectionModel()->selectedRows())
        if (CItemListModel::Record record = m_model->RecordAt(index.row())) records.push_back(record);
    return records;
}

bool CItemListView::TakesCommand(int32_t command) const {
    switch (command) {
        case cmd::kSelectAll:
        case cmd::kInvertSelection:
            return !m_singleSelection;
        case cmd::kAutoArrange:
            return m_rules->Sorts() && !m_rules->Columns().empty();
        case cmd::kContextMenu:
            return true;
        case cmd::kHelpSelected:
            return HelpId() != 0;
        default: {
            // What is left are the commands that sort by a kind of column; a negative kind means
            // the command is not one of them.
            int32_t kind = KindOfCommand(command);
            return kind >= 0 && m_rules->Sorts() && m_rules->HasKind(kind);
        }
    }
}

bool CItemListView::IsCommandChecked(int32_t command) const {
    if (command == cmd::kAutoArrange) return m_autoArrange;
    int32_t kind = KindOfCommand(command);
    return kind >= 0 && kind == m_settings.ArrangeBy();
}

// Tests the command again, so a caller that has not asked TakesCommand cannot run one that does
// not apply at the moment.
void CItemListView::OnCommand(int32_t command) {
    if (!TakesCommand(command)) return;
    switch (command) {
        case cmd::kSelectAll:
            SelectAll();
            return;
        case cmd::kInvertSelection:
            InvertSelection();
            return;
        case cmd::kAutoArrange:
            // Switching on sorts at once. Switching off leaves the rows as they stand, and later
            // additions go to the end.
            m_autoArrange = !m_autoArrange;
            m_settings.SetAutoArrange(m_autoArrange);
            if (m_autoArrange) SortBy(m_sort.Current());
            return;
        case cmd::kContextMenu:
            ShowContextMenu();
            return;
        case cmd::kNew:
            AddRecord();
            return;
        case cmd::kEdit:
            OpenSelected();
            return;
        case cmd::kDelete:
            DeleteSelected();
            return;
        default:
            if (int32_t kind = KindOfCommand(command); kind >= 0) SortBy(m_sort.ByKind(kind));
    }
}

// An empty result means the command is not one of these three, which a caller can tell apart from
// false, a record command that cannot run now. Edit needs exactly one record, Delete at least one.
std::optional<bool> CItemListView::TakesRecordCommand(int32_t command, bool canAdd) const {
    switch (command) {
        case cmd::kNew:
            return canAdd;
        case cmd::kEdit:
            return SelectedRecords().size() == 1;
        case cmd::kDelete:
            return !SelectedRecords().empty();
        default:
            return std::nullopt;
    }
}

void CItemListView::FillRecordMenu(CPopupMenuBuilder& menu, bool onRow) const {
    // Edit is left out for several rows, in line with TakesRecordCommand, and is marked as the
    // menu's default entry.
    if (onRow && SelectedRecords().size() == 1) menu.Add({cmd::kEdit, 0, menuflags::kDefault, "&Edit"});
    menu.Add({cmd::kNew, 0, 0, "&New..."});
    if (onRow) menu.Add({cmd::kDelete, 0, 0, "&Delete\tDel"});
}

void CItemListView::SelectAll() {
    m_list->selectAll();
    m_list->setFocus();
}

// Toggles row by row: with row 1 of four selected, rows 0, 2 and 3 end up selected. The current
// row is not moved.
void CItemListView::InvertSelection() {
    QItemSelectionModel* selection = m_list->selectionModel();
    for (int row = 0; row < m_model->rowCount(); ++row)
        selection->select(m_model->index(row, 0), QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
    m_list->setFocus();
}

void CItemListView::ShowContextMenu() {
    // From the keyboard: at the focused row's corner, or near the list's when it has none.
    QModelIndex current = m_list->currentIndex();
    if (!current.isValid() && m_model->rowCount() > 0) {
        current = m_model->index(0, 0);
        m_list->setCurrentIndex(current);
    }
    QRect rect = current.isValid() ? m_list->visualRect(current) : QRect();
    // An invalid rectangle, as for an empty list, falls back to a point just inside the list's
    // corner.
    QPoint corner = rect.isValid() ? rect.topLeft() : QPoint(5, 5);
    TrackContextMenu(m_list->viewport()->mapToGlobal(corner), current.isValid());
}

void CItemListView::TrackContextMenu(const QPoint& at, bool onRow) {
    CPopupMenuBuilder menu;
    FillContextMenu(menu, onRow);
    if (menu.Items().empty()) return;
    // Zero stands for a menu closed without a choice.
    int32_t command = menu.TrackPopup(this, at, Menus());
    if (command) OnCommand(command);
}

// Sees the list's keys before the list does; returning true keeps the tree from acting on them as
// well. Enter opens the selection without asking TakesCommand, while a Delete that is not taken
// goes on to the base class like any other key.
bool CItemListView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers() == Qt::NoModifier) {
            OpenSelected();
            return true;
        }
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier &&
            TakesCommand(cmd::kDelete)) {
            OnCommand(cmd::kDelete);
            return true;
        }
    }
    return CDVTrevalloView::eventFilter(watched, event);
}
