/*
 * Provides the parent item for users and groups and its two child lists. A list takes in notices
 * about its records through OnMessage, and refreshing one refreshes the other. Because users name
 * their groups and groups name their members, a change on one side is carried to the other: the
 * rename and sync methods hand the list's records to the membership functions and send the outcome
 * over the connection. Without a connection those methods do nothing.
 */
#include "admin/core/UserItems.h"

#include "admin/core/ItemTypes.h"
#include "admin/core/MembershipPlan.h"
#include "admin/core/ServerConnection.h"
#include "admin/core/UserRules.h"
#include "platform/Format.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/User.h"
#include "shared/records/UserGroup.h"

namespace {

const CItemResources kUsersAndGroups{
    CDVMachineItem::kCollapsedBit | CDVMachineItem::kFlag800 | item_type::kUsersAndGroups, "Users and Groups",
    213,
    "Allows you define users and what groups users belong in, allowing you to "
    "control what users do.",
    0};
const CItemResources kUsers{
    item_type::kUsers, "Users", 214,
    "Allows you define users, what to audit, and what to charge this user (if anything).", CFG_LIST_USERS};
const CItemResources kGroups{
    item_type::kGroups, "Groups", 218,
    "Allows you to define groups into which users may be members.  Groups allow you to "
    "define policies the same for multiple users.",
    CFG_LIST_GROUPS};

}  // namespace

CDVUsers::CDVUsers(CServerConnection* connection) : CDVMachineItem(connection, kUsers) {}

void CDVUsers::Refresh() {
    // CDVGroups::Refresh calls back into this method. With both lists present this test is what
    // ends the exchange, and the base Refresh is the one step in between that can change its
    // answer, so keep that call ahead of the sibling's.
    if (!RequestCode()) return;
    CDVMachineItem::Refresh();
    // Users and groups name each other: both lists are filled together.
    if (CDVUsersAndGroups* both = Connection() ? Connection()->UsersAndGroups() : nullptr)
        if (both->Groups()) both->Groups()->Refresh();
}

void CDVUsers::OnMessage(const CDVMessage& message) {
    static const RecordCodes kCodes{CFG_USER_ADDED,    CFG_USER_CHANGED,  CFG_USER_DELETED, HINT_USER_ADDED,
                                    HINT_USER_CHANGED, HINT_USER_DELETED, {"CUser"},        false};
    if (HandleRecordCodes(message, kCodes)) return;
    // Relies on the counter codes being consecutive, with CFG_USER_VALUE last.
    if (message.m_code < CFG_USER_TO_CLIENT_CHANGED || message.m_code > CFG_USER_VALUE) return;
    std::unique_ptr<CDVObject> user = CreateRecord(message, {"CUser"});
    // The record is destroyed on return, so a watcher must copy what it keeps. The cast rests on
    // CUser being the one class named to CreateRecord.
    if (user && m_watcher) m_watcher(message.m_code, static_cast<const CUser&>(*user));
}

void CDVUsers::FillContextMenu(std::vector<CPopupMenuItem>& menu) const {
    // The groups' menu uses the same number, so it alone does not tell which list is meant.
    menu.push_back({32781, 0, 0, "&New..."});
}

const CUser* CDVUsers::FindUser(const std::string& userId) const {
    return users::FindUser(Records(), userId);
}

bool CDVUsers::SendAddGroupMember(const std::string& group, const std::string& member) {
    return Connection() && Connection()->SendText(Format("%d \"%s\" \"%s\"", CFG_ADD_GROUP_MEMBER,
                                                         group.c_str(), member.c_str()));
}

void CDVUsers::RenameGroup(const std::string& oldName, const std::string& newName) {
    // Worked out over the users, because each user record holds the names of its groups.
    if (Connection()) membership::Send(*Connection(), membership::RenameGroup(Records(), oldName, newName));
}

void CDVUsers::SyncGroupMembership(const CUserGroup& group) {
    if (Connection()) membership::Send(*Connection(), membership::GroupMembership(Records(), group));
}

CDVGroups::CDVGroups(CServerConnection* connection) : CDVMachineItem(connection, kGroups) {}

void CDVGroups::Refresh() {
    if (!RequestCode()) return;
    CDVMachineItem::Refresh();
    if (CDVUsersAndGroups* both = Connection() ? Connection()->UsersAndGroups() : nullptr)
        if (both->Users()) both->Users()->Refresh();
}

void CDVGroups::OnMessage(const CDVMessage& message) {
    static const RecordCodes kCodes{
        CFG_GROUP_ADDED,    CFG_GROUP_CHANGED,  CFG_GROUP_DELETED, HINT_GROUP_ADDED,
        HINT_GROUP_CHANGED, HINT_GROUP_DELETED, {"CUserGroup"},    false};
    HandleRecordCodes(message, kCodes);
}

void CDVGroups::FillContextMenu(std::vector<CPopupMenuItem>& menu) const {
    menu.push_back({32781, 0, 0, "&New..."});
}

void CDVGroups::RenameMember(const std::string& oldId, const std::string& newId) {
    // The mirror case: groups hold user IDs, so the groups' own records are gone through.
    if (Connection()) membership::Send(*Connection(), membership::RenameMember(Records(), oldId, newId));
}

void CDVGroups::SyncUserMembership(const CUser& user) {
    if (Connection()) membership::Send(*Connection(), membership::UserMembership(Records(), user));
}

CDVUsersAndGroups::CDVUsersAndGroups(CServerConnection* connection)
    : CDVMachineItem(connection, kUsersAndGroups) {
    auto users = std::make_unique<CDVUsers>(connection);
    auto groups = std::make_unique<CDVGroups>(connection);
    // Taken before the moves below, which empty the two local pointers. AddChild receives
    // ownership, so these are plain views that last as long as the children.
    m_users = users.get();
    m_groups = groups.get();
    AddChild(std::move(users));
    AddChild(std::move(groups));
}

void CDVUsersAndGroups::OnMessage(const CDVMessage& message) {
    HandleSettingValue(message, CFG_USER_SETTING_VALUE, HINT_USER_SETTING);
}
