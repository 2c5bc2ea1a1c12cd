/*
 * Shows a dialog's list model in a tree view without branches and keeps its column widths in a
 * registry section. A header click goes to the model, which sorts and answers with sortChanged,
 * and that moves the header's arrow. Delete and Enter become signals for the owner.
 */
#include "ui/DialogList.h"

#include <QHeaderView>
#include <QKeyEvent>

#include <algorithm>

#include "platform/Format.h"
#include "ui/ListStyle.h"
#include "ui/core/DialogListModel.h"

namespace {

std::string ColumnValue(int column) {
    return Format("Column %d", column);
}

}  // namespace

CDialogList::CDialogList(CDialogListModel& model, CRegistrySection widths, int32_t listStyle, QIcon rowIcon,
                         QWidget* parent)
    : QTreeView(parent), m_model(model), m_widths(std::move(widths)) {
    m_model.SetRowIcon(std::move(rowIcon));
    setModel(&m_model);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setIconSize({16, 16});
    ApplyListStyle(*this, listStyle);
    QHeaderView* header = this->header();
    header->setStretchLastSection(false);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    const auto& columns = m_model.Columns();
    // Each width is stored under its column number, as "Column 0", and falls back to the model's
    // default.
    for (int column = 0; column < static_cast<int>(columns.size()); ++column)
        header->resizeSection(
            column, m_widths.GetInt(ColumnValue(column), columns[static_cast<size_t>(column)].defaultWidth));
    connect(header, &QHeaderView::sectionClicked, &m_model, &CDialogListModel::SortOnClick);
    connect(&m_model, &CDialogListModel::sortChanged, this, &CDialogList::ShowSort);
    // Comes after the connections so that the first sort also sets the arrow.
    m_model.SortBy(0);
}

CDialogList::~CDialogList() {
    // The header still exists here; the base destructor deletes it later.
    SaveWidths();
}

void CDialogList::SaveWidths() const {
    for (int column = 0; column < header()->count(); ++column)
        m_widths.SetInt(ColumnValue(column), header()->sectionSize(column));
}

// The parameter is a column number with the kReversed bit added for descending order.
void CDialogList::ShowSort(uint32_t parameter) {
    header()->setSortIndicator(
        static_cast<int>(parameter & ~CDialogListModel::kReversed),
        (parameter & CDialogListModel::kReversed) ? Qt::DescendingOrder : Qt::AscendingOrder);
}

std::vector<int> CDialogList::SelectedRows() const {
    std::vector<int> rows;
    // The selection lists cells, so a selected row of three columns comes up three times; sorting
    // first lets unique drop the repeats.
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void CDialogList::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Delete:
            emit deletePressed();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            emit enterPressed();
            return;
        default:
            QTreeView::keyPressEvent(event);
    }
}
