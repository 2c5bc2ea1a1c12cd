/*
 * Runs a modal pick list over a model that the derived class fills after this base is built, which
 * is why the row count is tested in exec and not in the constructor. The chosen names are copied
 * out of the model on commit, so Result needs no live selection.
 */
#include "admin/widgets/SelectNamesDlg.h"

#include <QMessageBox>
#include <QVBoxLayout>

#include "admin/widgets/Artwork.h"
#include "admin/widgets/SelectionLists.h"
#include "ui/DialogList.h"
#include "ui/core/DialogListModel.h"

CSelectNamesDlg::CSelectNamesDlg(const Kind& kind, std::unique_ptr<CDialogListModel> model, QWidget* parent)
    : CCheckedDialog(kind.title, kind.helpId, QDialogButtonBox::Ok | QDialogButtonBox::Cancel, parent),
      m_model(std::move(model)),
      m_nothingToSelect(kind.nothingToSelect) {
    m_list = selection_lists::NewList(*m_model, kind.listName, kind.spokenName,
                                      artwork::TreeIcon(kind.iconId), this);
    Body()->addWidget(m_list);
    connect(m_list, &QAbstractItemView::doubleClicked, this, &CSelectNamesDlg::accept);
    connect(m_list, &CDialogList::enterPressed, this, &CSelectNamesDlg::accept);
    resize(440, 300);
}

// The list goes first: it saves its widths while the model is still there.
CSelectNamesDlg::~CSelectNamesDlg() {
    // Members are destroyed before the widget base deletes its children, so without this line the
    // model would go while the list still used it.
    delete m_list;
}

int CSelectNamesDlg::exec() {
    if (m_model->rowCount() == 0) {
        QMessageBox::information(parentWidget(), windowTitle(), m_nothingToSelect);
        setResult(Rejected);
        return Rejected;
    }
    return CCheckedDialog::exec();
}

void CSelectNamesDlg::Commit() {
    // Cleared first, so that a repeated commit does not append to the earlier names.
    m_result.clear();
    // Column 0 holds the key of the record, the user ID or group name.
    for (int row : m_list->SelectedRows())
        m_result.push_back(m_model->data(m_model->index(row, 0), Qt::DisplayRole).toString().toStdString());
    CCheckedDialog::Commit();
}
