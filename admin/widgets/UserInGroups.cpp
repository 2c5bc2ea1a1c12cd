#include "admin/widgets/UserInGroups.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QVBoxLayout>

#include <strings.h>
#include <algorithm>

#include "admin/core/HelpIds.h"
#include "admin/core/TrevalloSettings.h"
#include "admin/widgets/Artwork.h"
#include "shared/records/User.h"
#include "shared/records/UserGroup.h"
#include "ui/DialogList.h"
#include "ui/core/DialogListModel.h"

namespace {

const CUserGroup& AsGroup(const CDVObject& record) {
    return static_cast<const CUserGroup&>(record);
}

}  // namespace

CUserInGroups::CUserInGroups(CUser& user, const Groups* groups, GroupPicker pick, QWidget* parent)
    : CPropertyPage(help_id::kUserInGroups, parent),
      m_user(user),
      m_groups(groups),
      m_pick(std::move(pick)),
      m_model(new CDialogListModel(
          {{"Name", 125}, {"Description", 195}},
          [](const CDVObject& record, int column) {
              const CUserGroup& group = AsGroup(record);
              return QString::fromStdString(column == 0 ? group.m_name : group.m_description);
          },
          [](const CDVObject& a, const CDVObject& b, int column) {
              const CUserGroup &x = AsGroup(a), &y = AsGroup(b);
              int order = column == 1 ? strcasecmp(x.m_description.c_str(), y.m_description.c_str()) : 0;
              return order ? order : strcasecmp(x.m_name.c_str(), y.m_name.c_str());
          },
          this)),
      m_list(new CDialogList(*m_model, trevallo::Section(kListName), trevallo::ListStyle(),
                             artwork::TreeIcon(217), this)),
      m_add(new QPushButton("&Add...", this)),
      m_remove(new QPushButton("&Remove", this)) {
    setWindowTitle("Groups");
    m_list->setAccessibleName(kListName);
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
    UpdateButtons();
}

CUserInGroups::~CUserInGroups() {
    m_list->SaveWidths();
}

void CUserInGroups::OnInitPage() {
    if (!m_groups) return;
    for (const auto& record : *m_groups) {
        auto* group = dynamic_cast<const CUserGroup*>(record.get());
        if (group && std::count(m_user.m_groups.begin(), m_user.m_groups.end(), group->m_name))
            m_model->Add(*group);
    }
}

// The connection's group of that name joins the list; a name it does not hold is dropped.
void CUserInGroups::Show(const std::string& name) {
    if (!m_groups) return;
    for (const auto& record : *m_groups) {
        auto* group = dynamic_cast<const CUserGroup*>(record.get());
        if (!group || group->m_name != name) continue;
        m_user.m_groups.push_back(name);
        m_model->Add(*group);
        return;
    }
}

void CUserInGroups::Add() {
    if (!m_pick) return;
    for (const std::string& name : m_pick(m_user.m_groups, this))
        Show(name);
}

void CUserInGroups::Remove() {
    std::vector<int> rows = m_list->SelectedRows();
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        m_user.RemoveGroup(m_model->RecordAs<CUserGroup>(*row).m_name);
        m_model->Remove(*row);
    }
    UpdateButtons();
}

void CUserInGroups::UpdateButtons() {
    m_add->setEnabled(static_cast<bool>(m_pick) && m_groups);
    m_remove->setEnabled(!m_list->SelectedRows().empty());
}
