// What the users and groups lists send for one action, in order. A user's group list and a group's
// member list name each other, so a change on one side carries over to every record of the other
// side that it touches. The plan works on copies: the lists follow only the engine's notices, and a
// later step sees what earlier steps changed (two deleted users of one group leave it both).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shared/records/DVObject.h"

class CChannel;
class CUser;
class CUserGroup;

struct CPlannedMessage {
    int32_t code;
    std::unique_ptr<CDVObject> record;  // null: the bare code
};
using CMembershipPlan = std::vector<CPlannedMessage>;
// A list's records; null where the connection has no such list (that side is left alone).
using ItemRecords = std::vector<std::shared_ptr<CDVObject>>;

namespace membership {

// The user list's actions; `groups` is the group list. An edit with a new user ID renames the
// member in the same message as any membership change of that group.
CMembershipPlan NewUser(const CUser& user, const ItemRecords* groups);
CMembershipPlan EditUser(const std::string& oldId, const CUser& user, const ItemRecords* groups);
CMembershipPlan DeleteUsers(const std::vector<const CUser*>& users, const ItemRecords* groups);

// The group list's, the same way round.
CMembershipPlan NewGroup(const CUserGroup& group, const ItemRecords* users);
CMembershipPlan EditGroup(const std::string& oldName, const CUserGroup& group, const ItemRecords* users);
CMembershipPlan DeleteGroups(const std::vector<const CUserGroup*>& groups, const ItemRecords* users);

// Single steps: every user naming the group renamed, or every user following the group's member
// list (103 each); every group listing the member renamed, or following the user's groups (107).
CMembershipPlan RenameGroup(const ItemRecords& users, const std::string& oldName, const std::string& newName);
CMembershipPlan GroupMembership(const ItemRecords& users, const CUserGroup& group);
CMembershipPlan RenameMember(const ItemRecords& groups, const std::string& oldId, const std::string& newId);
CMembershipPlan UserMembership(const ItemRecords& groups, const CUser& user);

// Sends the plan in order; stops at the first message that does not go out (false).
bool Send(CChannel& channel, const CMembershipPlan& plan);

}  // namespace membership
