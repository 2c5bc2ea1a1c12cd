/*
 * Shows the groups that the user's list names and edits that list. The user record holds names
 * only, while the rows come from the group records the page keeps in m_groups. A group joins
 * through Show and leaves through Remove, and both change the names and the rows together.
 * Choosing groups is left to the picker, which may be empty.
 */
#include "admin/widgets/UserInGroups.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "admin/core/HelpIds.h"
#include "admin/widgets/Artwork.h"
#include "admin/widgets/SelectionLists.h"
#include "shared/records/User.h"
#include "shared/records/UserGroup.h"
#include "ui/DialogList.h"
#include "ui/core/DialogListModel.h"

CUserInGroups::CUserInGroups(CUser& user, Groups groups, GroupPicker pick, QWidget* parent)
    : CPropertyPage(help_id::kUserInGroups, parent),
      m_user(user),
      m_groups(std::move(groups)),
      m_pick(std::move(pick)),
      m_model(selection_lists::GroupsModel({125, 195})),
      m_list(selection_lists::NewList(*m_model, kListName, kListName, artwork::TreeIcon(217), this)),
      m_add(new QPushButton("&Add...", this)),
      m_remove(new QPushButton("&Remove", this)) {
    setWindowTitle("Groups");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_add);
    buttons->addWidget(m_remove);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    connect(m_add, &QPushButton::clicked, this, &CUserInGroups::Add);
    connect(m_remove, &QPushButton::clicked, this, &CUserInGroups::Remove);
    connect(m_list, &CDialogList::deletePressed, this, &CUserInGroups::Remove);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CUserInGroups::UpdateButtons);
    // Sets the first state: Remove is off with nothing selected, and Add is off when there is no
    // picker.
    UpdateButtons();
}

CUserInGroups::~CUserInGroups() {
    // Done here while m_model, on which the list was built, still exists.
    m_list->SaveWidths();
}

// Walks the groups and not the names, so a name without a group gets no row, yet it stays in the
// user's list.
void CUserInGroups::OnInitPage() {
    for (const auto& record : m_groups) {
        auto* group = dynamic_cast<const CUserGroup*>(record.get());
        if (group && std::count(m_user.m_groups.begin(), m_user.m_groups.end(), group->m_name))
            m_model->Add(*group);
    }
}

// The connection's group of that name joins the list; a name it does not hold is dropped.
void CUserInGroups::Show(const std::string& name) {
    for (const auto& record : m_groups) {
        auto* group = dynamic_cast<const CUserGroup*>(record.get());
        if (!group || group->m_name != name) continue;
        m_user.m_groups.push_back(name);
        m_model->Add(*group);
        // Stops at the first match, so one call adds the name once even if two groups share it.
        return;
    }
}

void CUserInGroups::Add() {
    if (!m_pick) return;
    // The picker returns a vector of its own, so Show can append to m_user.m_groups while the loop
    // runs.
    for (const std::string& name : m_pick(m_user.m_groups, this))
        Show(name);
}

void CUserInGroups::Remove() {
    std::vector<int> rows = m_list->SelectedRows();
    // Goes from the last row up so that the remaining row numbers stay right. The name is read
    // from the row's record and must be used before the row goes.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        m_user.RemoveGroup(m_model->RecordAs<CUserGroup>(*row).m_name);
        m_model->Remove(*row);
    }
    UpdateButtons();
}

void CUserInGroups::UpdateButtons() {
    m_add->setEnabled(static_cast<bool>(m_pick));
    m_remove->setEnabled(!m_list->SelectedRows().empty());
}
