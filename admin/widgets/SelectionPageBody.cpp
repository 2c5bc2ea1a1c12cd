/*
 * Shows one side of a selection, users or groups, and writes each change straight into the
 * caller's selection. A Side value supplies everything that differs, namely texts, the member
 * holding the names, and functions for the model, the records and the pick dialog, so the rest of
 * the code never asks which side it is on. Build must run before Reload, Add or Remove, because it
 * creates the controls they use. Add and Remove change the stored names and the model's rows
 * together, and UpdateEnabled then brings the controls back in line.
 */
#include "admin/widgets/SelectionPageBody.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

#include "admin/widgets/Artwork.h"
#include "admin/widgets/SelectGroupsDlg.h"
#include "admin/widgets/SelectUsersDlg.h"
#include "admin/widgets/SelectionLists.h"
#include "shared/records/User.h"
#include "shared/records/UserGroup.h"
#include "shared/records/UsersAndGroups.h"
#include "ui/DialogList.h"
#include "ui/core/DialogListModel.h"

namespace {

// The dialog lives only for this call, so its result is returned by value. An accepted dialog with
// no rows chosen gives an empty vector, which is not the same as nullopt for cancel.
template <class Dialog>
std::optional<std::vector<std::string>> Pick(const CServerConnection& connection,
                                             const std::vector<std::string>& leaveOut, QWidget* parent) {
    Dialog dialog(connection, leaveOut, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Result();
}

}  // namespace

CSelectionPageBody::Side CSelectionPageBody::Users() {
    return {"Users",
            "&Users:",
            "Users Tab List",
            "Users",
            "When Everyone is checked, this %1 applies to all users. To limit this %1 to the users listed, "
            "clear Everyone and use Add and Remove.",
            214,
            &CUsersAndGroups::m_users,
            [] {
                // One width for each of the three columns of UsersModel, in its order.
                return selection_lists::UsersModel({75, 120, 125});
            },
            [](const CServerConnection& connection) {
                std::vector<std::pair<std::string, const CDVObject*>> records;
                for (const CUser* user : selection_lists::ConnectionUsers(connection))
                    records.emplace_back(user->m_userId, user);
                return records;
            },
            Pick<CSelectUsersDlg>};
}

CSelectionPageBody::Side CSelectionPageBody::Groups() {
    return {"Groups",
            "&Groups:",
            "Allow Groups List",
            "Groups",
            "When Everyone is checked, this %1 applies to all user groups. To limit this %1 to the groups "
            "listed, clear Everyone and use Add and Remove.",
            217,
            &CUsersAndGroups::m_groups,
            [] {
                return selection_lists::GroupsModel({105, 215});
            },
            [](const CServerConnection& connection) {
                std::vector<std::pair<std::string, const CDVObject*>> records;
                for (const CUserGroup* group : selection_lists::ConnectionGroups(connection))
                    records.emplace_back(group->m_name, group);
                return records;
            },
            Pick<CSelectGroupsDlg>};
}

// The model is made from m_side, which works because m_side is declared before m_model; the
// constructor argument has been moved from by then.
CSelectionPageBody::CSelectionPageBody(Side side, CUsersAndGroups& selection,
                                       const CServerConnection& connection, QString noun)
    : m_side(std::move(side)),
      m_selection(selection),
      m_connection(connection),
      m_noun(std::move(noun)),
      m_model(m_side.model()) {}

// The list saves its widths while the model is still there.
CSelectionPageBody::~CSelectionPageBody() {
    // Still null when Build never ran, and deleting null does nothing. Otherwise the list takes
    // itself off the page's children, so the page does not delete it again.
    delete m_list;
}

// The member pointer picks m_users or m_groups of the selection.
CUserGroupCollection& CSelectionPageBody::Names() const {
    return m_selection.*m_side.names;
}

void CSelectionPageBody::Build(QWidget& page) {
    m_everyone = new QCheckBox("&Everyone", &page);
    m_label = new QLabel(m_side.label, &page);
    m_list = selection_lists::NewList(*m_model, m_side.listName, m_side.spokenName,
                                      artwork::TreeIcon(m_side.iconId), &page);
    // The mnemonic of the label, such as Alt+U for "&Users:", moves the focus to the list.
    m_label->setBuddy(m_list);
    m_add = new QPushButton("&Add...", &page);
    m_remove = new QPushButton("&Remove", &page);
    // One arg() call is enough for both places, as it replaces every occurrence of the
    // lowest-numbered marker.
    m_text = new QLabel(QString(m_side.text).arg(m_noun), &page);
    m_text->setWordWrap(true);
    auto* grid = new QGridLayout(&page);
    grid->addWidget(m_everyone, 0, 0, 1, 2);
    grid->addWidget(m_label, 1, 0, 1, 2);
    // The list spans grid rows 2 to 4 while the buttons take rows 2 and 3; the stretch on row 4
    // keeps them at the top.
    grid->addWidget(m_list, 2, 0, 3, 1);
    grid->addWidget(m_add, 2, 1);
    grid->addWidget(m_remove, 3, 1);
    grid->setRowStretch(4, 1);
    grid->addWidget(m_text, 5, 0, 1, 2);
    // The clicked signal comes from the user alone. With toggled, the setChecked in Reload would
    // also write to the selection.
    QObject::connect(m_everyone, &QCheckBox::clicked, &page, [this](bool checked) { OnEveryone(checked); });
    QObject::connect(m_add, &QPushButton::clicked, &page, [this] { Add(); });
    QObject::connect(m_remove, &QPushButton::clicked, &page, [this] { Remove(); });
    QObject::connect(m_list, &CDialogList::deletePressed, &page, [this] { Remove(); });
    QObject::connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, &page,
                     [this] { UpdateEnabled(); });
    Fill();
    Reload();
}

void CSelectionPageBody::Fill() {
    // The listed names themselves: the collection's look-up forgets a name listed twice once one
    // entry of it is removed.
    const std::vector<std::string> names = Names().GetNames();
    // Walking the records adds rows in the connection's order. A stored name without a record gets
    // no row but stays in the selection: names A, X and records B, A give the single row A.
    for (const auto& [name, record] : m_side.records(m_connection))
        if (std::find(names.begin(), names.end(), name) != names.end()) m_model->Add(*record);
}

void CSelectionPageBody::Reload() {
    m_everyone->setChecked(m_selection.m_everyone != 0);
    UpdateEnabled();
}

void CSelectionPageBody::OnEveryone(bool checked) {
    m_selection.m_everyone = checked ? 1 : 0;
    UpdateEnabled();
}

void CSelectionPageBody::UpdateEnabled() {
    bool limited = !m_everyone->isChecked();
    for (QWidget* control :
         {static_cast<QWidget*>(m_label), static_cast<QWidget*>(m_list), static_cast<QWidget*>(m_add)})
        control->setEnabled(limited);
    // Remove also needs a selected row, hence the call on each selection change.
    m_remove->setEnabled(limited && !m_list->SelectedRows().empty());
}

void CSelectionPageBody::Add() {
    // Names already in the selection are left out, so the dialog does not offer them again.
    std::optional<std::vector<std::string>> chosen =
        m_side.pick(m_connection, Names().GetNames(), m_list->window());
    if (!chosen) return;
    const auto records = m_side.records(m_connection);
    for (const std::string& name : *chosen) {
        auto known = std::find_if(records.begin(), records.end(),
                                  [&](const auto& entry) { return entry.first == name; });
        // The records are read again after the dialog closes; a name no longer among them is
        // skipped, so the selection and the rows stay in step.
        if (known == records.end()) continue;
        Names().AddGroup(name);
        m_model->Add(*known->second);
    }
    UpdateEnabled();
}

void CSelectionPageBody::Remove() {
    // The list's deletePressed signal arrives here whatever the button's state, so the button's
    // state serves as the guard.
    if (!m_remove->isEnabled()) return;
    std::vector<int> rows = m_list->SelectedRows();
    // From the bottom, so the rows still to go keep their numbers.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        // The name is read from the row, so this has to come before the row is removed. For rows 1
        // and 3, row 3 goes first and 1 still means the same record.
        Names().RemoveGroup(m_model->data(m_model->index(*row, 0), Qt::DisplayRole).toString().toStdString());
        m_model->Remove(*row);
    }
    UpdateEnabled();
}
