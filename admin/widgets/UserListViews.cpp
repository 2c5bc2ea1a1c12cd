/*
 * Carries out the commands of two record lists against an engine connection. Enable and disable
 * are handled in OnCommand once TakesCommand agrees, and other commands go to the base class.
 * Opening and deleting work on the selected records, whose raw pointers are passed to the sheet,
 * the dialog or the membership functions, so those methods keep the owning records in a local for
 * the whole call. No row is edited in place: SetEnabled changes copies, and the records reached
 * through SidesOf are read only.
 */
#include "admin/widgets/UserListViews.h"

#include "admin/core/MembershipPlan.h"
#include "admin/core/ServerConnection.h"
#include "admin/core/UserItems.h"
#include "admin/core/UserListRules.h"
#include "admin/widgets/CommandIds.h"
#include "admin/widgets/ListImages.h"
#include "admin/widgets/UserDlg.h"
#include "admin/widgets/UserGroupDlg.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/User.h"
#include "shared/records/UserGroup.h"
#include "ui/PopupMenuBuilder.h"

namespace {

QIcon UserIcon(int32_t image, const std::string&) {
    return listimages::UserImage(image);
}

QIcon GroupIcon(int32_t, const std::string&) {
    return {};
}

// The connection's users and groups records, read here only; null for a side it lacks.
struct UserSides {
    CDVUsers* users = nullptr;
    CDVGroups* groups = nullptr;
    const ItemRecords* userRecords() const { return users ? &users->Records() : nullptr; }
    const ItemRecords* groupRecords() const { return groups ? &groups->Records() : nullptr; }
};

// A null connection, or one without users and groups, yields two null sides, which the record
// getters pass on as null.
UserSides SidesOf(CServerConnection* connection) {
    CDVUsersAndGroups* both = connection ? connection->UsersAndGroups() : nullptr;
    if (!both) return {};
    return {both->Users(), both->Groups()};
}

}  // namespace

CUsersListView::CUsersListView(const ViewContext& context)
    : CItemListView(context, std::make_unique<CUserListRules>(), UserIcon, false) {
    // By now the base holds the rules and the icon function, and virtual calls reach this class's
    // overrides, which they would not from the base constructor.
    LoadItems();
}

CUsersListView::~CUsersListView() {
    // Runs while this class is still whole; the base part is torn down only after this body.
    EmptyRows();
}

// The pointers own nothing, and the records vector read here ends with the loop. A caller that
// passes them on must hold its own SelectedRecords(), as DeleteSelected does.
std::vector<const CUser*> CUsersListView::SelectedUsers() const {
    std::vector<const CUser*> users;
    for (const auto& record : SelectedRecords())
        users.push_back(static_cast<const CUser*>(record.get()));
    return users;
}

bool CUsersListView::TakesCommand(int32_t command) const {
    // An answer that is present is final, even when it is false; only an empty one lets the tests
    // below decide.
    if (std::optional<bool> takes = TakesRecordCommand(command, Connection() != nullptr)) return *takes;
    if (command == kEnable || command == kDisable) return !SelectedRecords().empty();
    return CItemListView::TakesCommand(command);
}

void CUsersListView::OnCommand(int32_t command) {
    // With no user selected the test fails, and the command goes to the base class instead of
    // SetEnabled.
    if (TakesCommand(command) && (command == kEnable || command == kDisable))
        return SetEnabled(command == kEnable);
    CItemListView::OnCommand(command);
}

void CUsersListView::AddRecord() {
    RunUserSheet(Connection(), nullptr, this);
}

void CUsersListView::OpenSelected() {
    std::vector<CItemListModel::Record> selected = SelectedRecords();
    if (selected.size() != 1 || !Connection()) return;
    // Held while the sheet is open: the engine may delete the row meanwhile.
    CItemListModel::Record user = selected.front();
    RunUserSheet(Connection(), static_cast<const CUser*>(user.get()), this);
}

void CUsersListView::DeleteSelected() {
    // No question asked: the rows go when the engine says so.
    std::vector<CItemListModel::Record> held = SelectedRecords();
    // While `held` lives, the plain pointers from SelectedUsers() below stay valid, even if rows
    // go meanwhile.
    if (held.empty() || !Connection()) return;
    membership::Send(*Connection(),
                     membership::DeleteUsers(SelectedUsers(), SidesOf(Connection()).groupRecords()));
}

void CUsersListView::SetEnabled(bool enabled) {
    CDVUsers* users = SidesOf(Connection()).users;
    if (!users) return;
    for (const auto& record : SelectedRecords()) {
        // The record is shared with the list and const, so the flag is changed on a copy and the
        // whole user is sent.
        CUser copy = static_cast<const CUser&>(*record);
        copy.m_enabled = enabled ? 1 : 0;
        // The first refused send ends the loop. With three users selected and the second refused,
        // the first has already gone out and the third is not tried.
        if (!users->SendUser(copy, CFG_MODIFY_USER)) return;
    }
}

void CUsersListView::FillContextMenu(CPopupMenuBuilder& menu, bool onRow) {
    std::vector<const CUser*> selected = SelectedUsers();
    FillRecordMenu(menu, onRow);
    if (selected.empty()) return;
    menu.Add({});
    // Two or more users get both commands, as their states may differ. A single user gets just the
    // one that changes something: with m_enabled at 1, only Disable.
    bool both = selected.size() > 1;
    if (both || !selected.front()->m_enabled) menu.Add({kEnable, 0, 0, "En&able"});
    if (both || selected.front()->m_enabled) menu.Add({kDisable, 0, 0, "D&isable"});
}

CUserGroupsListView::CUserGroupsListView(const ViewContext& context)
    : CItemListView(context, std::make_unique<CGroupListRules>(), GroupIcon, false) {
    LoadItems();
}

CUserGroupsListView::~CUserGroupsListView() {
    EmptyRows();
}

bool CUserGroupsListView::TakesCommand(int32_t command) const {
    if (std::optional<bool> takes = TakesRecordCommand(command, Connection() != nullptr)) return *takes;
    return CItemListView::TakesCommand(command);
}

void CUserGroupsListView::AddRecord() {
    RunGroupDialog(*Connection(), nullptr, this);
}

void CUserGroupsListView::OpenSelected() {
    std::vector<CItemListModel::Record> selected = SelectedRecords();
    // Exactly one group must be selected; with none or several, nothing opens.
    if (selected.size() != 1 || !Connection()) return;
    CItemListModel::Record group = selected.front();
    RunGroupDialog(*Connection(), static_cast<const CUserGroup*>(group.get()), this);
}

void CUserGroupsListView::DeleteSelected() {
    std::vector<CItemListModel::Record> held = SelectedRecords();
    if (held.empty() || !Connection()) return;
    std::vector<const CUserGroup*> groups;
    for (const auto& record : held)
        groups.push_back(static_cast<const CUserGroup*>(record.get()));
    // The mirror of deleting users: here the user records go along, null if the connection has no
    // users side.
    membership::Send(*Connection(), membership::DeleteGroups(groups, SidesOf(Connection()).userRecords()));
}

void CUserGroupsListView::FillContextMenu(CPopupMenuBuilder& menu, bool onRow) {
    FillRecordMenu(menu, onRow);
}
