/*
 * Shows the record's assume entries in a two-column list and adds, edits and removes them through
 * a dialog. The record and the list model are linked only by record identity, so each change is
 * made on both sides, the record first and then the row. A row leads back to its entry through
 * EntryOf, which Edit and Remove use before they touch the record.
 */
#include "admin/widgets/UserAssumePage.h"

#include <QVBoxLayout>

#include "admin/core/HelpIds.h"
#include "admin/core/TrevalloSettings.h"
#include "admin/core/UserRules.h"
#include "admin/widgets/Artwork.h"
#include "admin/widgets/AssumeUserDlg.h"
#include "shared/records/User.h"
#include "ui/DialogList.h"
#include "ui/core/DialogListModel.h"

namespace {

// The cast is unchecked, so the page's model may hold CUserAssume records only; OnInitPage, Add
// and Edit put in nothing else.
const CUserAssume& AsEntry(const CDVObject& record) {
    return static_cast<const CUserAssume&>(record);
}

}  // namespace

CUserAssumePage::CUserAssumePage(CUser& user, QWidget* parent)
    : CPropertyPage(help_id::kUserAssume, parent),
      m_user(user),
      m_model(new CDialogListModel(
          {{"IP Address", 103}, {"Time", 217}},
          [](const CDVObject& record, int column) {
              return column == 0 ? users::AssumeAddressText(AsEntry(record))
                                 : users::AssumeTimeText(AsEntry(record));
          },
          [](const CDVObject& a, const CDVObject& b, int column) {
              return users::CompareAssume(AsEntry(a), AsEntry(b), column);
          },
          this)),
      m_list(new CDialogList(*m_model, trevallo::Section(kListName), trevallo::ListStyle(),
                             artwork::TreeIcon(131), this)),
      m_buttons(
          new CListButtons(*m_list, *this, {[this] { Add(); }, [this] { Edit(); }, [this] { Remove(); }})) {
    setWindowTitle("Assume");
    m_list->setAccessibleName(kListName);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(m_buttons);
}

CUserAssumePage::~CUserAssumePage() {
    // The destructor body runs before the base class deletes the child widgets, so the list is
    // still there to be asked.
    m_list->SaveWidths();
}

void CUserAssumePage::OnInitPage() {
    for (size_t i = 0; i < m_user.GetAssumeCount(); ++i)
        m_model->Add(m_user.GetAssume(i));
}

// Searches by identity, because a row number is a place in the model's order and not in the
// record's. Null when the record has no entry with that identity, which both callers test for.
CUserAssume* CUserAssumePage::EntryOf(int row) const {
    uint32_t identity = m_model->Record(row).GetId();
    for (size_t i = 0; i < m_user.GetAssumeCount(); ++i)
        if (m_user.GetAssume(i).GetId() == identity) return &m_user.GetAssume(i);
    return nullptr;
}

void CUserAssumePage::Add() {
    CUserAssume entry;
    CAssumeUserDlg dialog(entry, this);
    if (dialog.exec() != QDialog::Accepted) return;
    // The row is made from what AddAssume returns, not from the local `entry`, so that EntryOf can
    // find the record's entry from it later.
    int row = m_model->Add(m_user.AddAssume(entry));
    m_list->setCurrentIndex(m_model->index(row, 0));
}

void CUserAssumePage::Edit() {
    std::vector<int> rows = m_list->SelectedRows();
    if (rows.size() != 1) return;
    CUserAssume* own = EntryOf(rows.front());
    if (!own) return;
    // The dialog works on a copy, so a cancel leaves the record's entry as it was.
    CUserAssume copy(*own);
    CAssumeUserDlg dialog(copy, this);
    if (dialog.exec() != QDialog::Accepted) return;
    // The fields are copied one by one into the entry where it stands; its identity is not among
    // them.
    own->m_machine = copy.m_machine;
    own->m_lastAddress = copy.m_lastAddress;
    own->m_start = copy.m_start;
    own->m_end = copy.m_end;
    std::copy(std::begin(copy.m_weekdays), std::end(copy.m_weekdays), std::begin(own->m_weekdays));
    // Taken out and added again so that the changed values decide its place; the new row number
    // can differ from the old one.
    m_model->Remove(rows.front());
    int row = m_model->Add(*own);
    m_list->setCurrentIndex(m_model->index(row, 0));
}

void CUserAssumePage::Remove() {
    std::vector<int> rows = m_list->SelectedRows();
    // From the last row up, so the rows still to go keep their numbers.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        // The record's entry goes first, since EntryOf needs the row to learn the identity.
        if (CUserAssume* own = EntryOf(*row)) m_user.RemoveAssume(own);
        m_model->Remove(*row);
    }
    m_buttons->Update();
}
