/*
 * Edits a group's name, description and members on the copy held by the base dialog's edit, and
 * sends the result as a membership plan. Members change at once: Show and Remove update the copy's
 * ID list and the visible rows together. Name and description stay in their edits until the name
 * check or Store reads them. Users and groups are looked up through the connection each time they
 * are needed, and either list may be absent.
 */
#include "admin/widgets/UserGroupDlg.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "admin/core/HelpIds.h"
#include "admin/core/MembershipPlan.h"
#include "admin/core/ServerConnection.h"
#include "admin/core/UserItems.h"
#include "admin/core/UserRules.h"
#include "admin/widgets/Artwork.h"
#include "admin/widgets/SelectUsersDlg.h"
#include "admin/widgets/SelectionLists.h"
#include "admin/widgets/UserMessages.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/User.h"
#include "shared/records/UserGroup.h"
#include "ui/DialogList.h"
#include "ui/core/DialogListModel.h"

namespace {

constexpr int32_t kGroupIconId = 217;
const ItemRecords kNoRecords;

// The connection's users and groups records, read here only.
const ItemRecords& UserRecords(CServerConnection& connection) {
    CDVUsersAndGroups* both = connection.UsersAndGroups();
    return both && both->Users() ? both->Users()->Records() : kNoRecords;
}

// Null when there are no groups to compare with, where UserRecords gives an empty list to loop
// over; the name check then passes.
const ItemRecords* GroupRecords(CServerConnection& connection) {
    CDVUsersAndGroups* both = connection.UsersAndGroups();
    return both && both->Groups() ? &both->Groups()->Records() : nullptr;
}

// Message number 0 means no objection and becomes an empty optional; another number becomes a
// refusal with that message's text.
std::optional<CRefusal> Refusal(int message) {
    if (!message) return std::nullopt;
    return CRefusal{users::MessageText(message).toStdString()};
}

}  // namespace

// Group() can be used in the initialiser list because the base class, which holds the edit, is
// built first. m_model is declared before m_members, so it exists when the list is made over it.
CUserGroupDlg::CUserGroupDlg(CServerConnection& connection, const CUserGroup& group, bool isNew,
                             QWidget* parent)
    : CRecordDialog(connection, group, isNew,
                    {CFG_ADD_GROUP, CFG_MODIFY_GROUP, {CFG_GROUP_CHANGED}, {CFG_GROUP_DELETED}}, kCaption,
                    help_id::kUserGroup, parent),
      m_connection(connection),
      m_oldName(isNew ? std::string() : group.m_name),
      m_name(new QLineEdit(QString::fromStdString(Group().m_name), this)),
      m_description(new QLineEdit(QString::fromStdString(Group().m_description), this)),
      m_model(selection_lists::UsersModel({90, 125, 159})),
      m_members(selection_lists::NewList(*m_model, kListName, "Members", artwork::TreeIcon(215), this)),
      m_add(new QPushButton("&Add...", this)),
      m_remove(new QPushButton("&Remove", this)) {
    setWindowIcon(artwork::TreeIcon(kGroupIconId));
    auto* fields = new QFormLayout;
    fields->addRow("&Name:", m_name);
    fields->addRow("&Description:", m_description);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_add);
    buttons->addWidget(m_remove);
    auto* membersLabel = new QLabel("&Members:", this);
    membersLabel->setBuddy(m_members);
    Body()->addLayout(fields);
    Body()->addWidget(membersLabel);
    Body()->addWidget(m_members, 1);
    Body()->addLayout(buttons);

    // Walks the connection's users, so the rows come in that order. A member ID with no user gets
    // no row but stays in the group: with members "ann" and "bob" and only "ann" known, one row
    // shows and both IDs are kept.
    for (const auto& record : UserRecords(m_connection)) {
        auto* user = dynamic_cast<const CUser*>(record.get());
        const auto& members = Group().m_members;
        if (user && std::find(members.begin(), members.end(), user->m_userId) != members.end())
            m_model->Add(*user);
    }
    // Trimming serves this test only: a name of blanks is refused with 201, while other names are
    // stored as typed.
    AddCheck(m_name, [this] { return Refusal(m_name->text().trimmed().isEmpty() ? 201 : 0); });
    AddCheck(m_name, [this] {
        // Fetched when the check runs, so groups that arrived while the dialog was open count too.
        const ItemRecords* groups = GroupRecords(m_connection);
        // The copy is the edit's own (its identity skips the stored record); Store sets it anyway.
        Group().m_name = m_name->text().toStdString();
        return Refusal(groups ? users::CheckGroupName(*groups, Group(), Edit().IsNew()) : 0);
    });
    connect(m_add, &QPushButton::clicked, this, &CUserGroupDlg::Add);
    connect(m_remove, &QPushButton::clicked, this, &CUserGroupDlg::Remove);
    connect(m_members, &CDialogList::deletePressed, this, &CUserGroupDlg::Remove);
    connect(m_members->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CUserGroupDlg::UpdateButtons);
    // Nothing has signalled a selection change yet, so the first state of Remove is set here.
    UpdateButtons();
}

CUserGroupDlg::~CUserGroupDlg() {
    // This runs before m_model is released and the child list deleted, so both can still be used.
    m_members->SaveWidths();
}

CUserGroup& CUserGroupDlg::Group() {
    return Edit().RecordAs<CUserGroup>();
}

// Adds the ID and the row in one step, and changes nothing when it returns false. It does not look
// for an ID already in the list, so callers must pass new ones.
bool CUserGroupDlg::Show(const std::string& userId) {
    for (const auto& record : UserRecords(m_connection)) {
        auto* user = dynamic_cast<const CUser*>(record.get());
        if (!user || user->m_userId != userId) continue;
        Group().m_members.push_back(userId);
        m_model->Add(*user);
        return true;
    }
    return false;
}

void CUserGroupDlg::Add() {
    // The picker is given the current members, as Show makes no test for duplicates.
    CSelectUsersDlg pick(m_connection, Group().m_members, this);
    if (pick.exec() != QDialog::Accepted) return;
    for (const std::string& userId : pick.Result())
        Show(userId);
}

void CUserGroupDlg::Remove() {
    std::vector<int> rows = m_members->SelectedRows();
    auto& members = Group().m_members;
    // From the last row up: with rows 1 and 3 selected, removing row 1 first would turn row 3 into
    // row 2.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        // `userId` refers into the row's record, so the member has to be erased before the row is
        // removed.
        const std::string& userId = m_model->RecordAs<CUser>(*row).m_userId;
        members.erase(std::remove(members.begin(), members.end(), userId), members.end());
        m_model->Remove(*row);
    }
    UpdateButtons();
}

void CUserGroupDlg::UpdateButtons() {
    m_remove->setEnabled(!m_members->SelectedRows().empty());
}

// Writes the two text fields only; Show and Remove have already changed the members in the edit's
// copy.
void CUserGroupDlg::Store(CDVObject& record) {
    auto& group = static_cast<CUserGroup&>(record);
    group.m_name = m_name->text().toStdString();
    group.m_description = m_description->text().toStdString();
}

bool CUserGroupDlg::Send() {
    CDVUsersAndGroups* both = m_connection.UsersAndGroups();
    const ItemRecords* users = both && both->Users() ? &both->Users()->Records() : nullptr;
    // A group that was deleted while the dialog was open is no longer there to modify, so it is
    // sent as a new one.
    bool add = Edit().IsNew() || Edit().GetConflict() == CRecordEdit::Conflict::kDeleted;
    // m_oldName is the name from before the edit. Renaming "sales" to "field" passes "sales"
    // beside a group already named "field", so the plan has both. `users` may be null here.
    CMembershipPlan plan =
        add ? membership::NewGroup(Group(), users) : membership::EditGroup(m_oldName, Group(), users);
    return membership::Send(m_connection, plan);
}

// A null `group` decides two things: the dialog starts from a default-built group, and it is told
// the group is new, which leaves m_oldName empty and makes Send build an add.
bool RunGroupDialog(CServerConnection& connection, const CUserGroup* group, QWidget* parent) {
    CUserGroup fresh;
    const CUserGroup& source = group ? *group : static_cast<const CUserGroup&>(fresh);
    CUserGroupDlg dialog(connection, source, group == nullptr, parent);
    return dialog.exec() == QDialog::Accepted;
}
