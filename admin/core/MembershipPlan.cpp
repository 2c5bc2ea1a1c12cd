/*
 * Turns one action on users or groups into an ordered list of messages, each owning a copy of its
 * record, and sends such a list. The public functions pick codes and old names, and SaveUser and
 * SaveGroup do the shared work of adding and editing. CWorkingCopies holds the other side's
 * records for the length of one plan and reports those that a step really changed. Saves put the
 * edited record first, while deletes put the other side's changes before each deletion, between a
 * begin and an end code.
 */
#include "admin/core/MembershipPlan.h"

#include <functional>

#include "shared/records/ConfigCodes.h"
#include "shared/records/User.h"
#include "shared/records/UserGroup.h"
#include "ui/core/Channel.h"

namespace membership {

namespace {

// Stands for the memberships of a deleted user or group: with no names in it, no working copy
// counts as still belonging.
const std::vector<std::string> kNoNames;

template <class Record>
void Plan(CMembershipPlan& plan, const Record& record, int32_t code) {
    // Copied at this moment, so a later step can change the working copy again without touching
    // the message already planned.
    plan.push_back({code, std::make_unique<Record>(record)});
}

// Copies of one list's records, changed step by step; each step plans the copies it changed, as
// they stand after it.
template <class Record>
class CWorkingCopies {
  public:
    explicit CWorkingCopies(const ItemRecords* records) {
        // Without a list there are no copies, and every Change then plans nothing.
        if (!records) return;
        for (const auto& record : *records)
            if (auto* kept = dynamic_cast<const Record*>(record.get()))
                m_copies.push_back(std::make_unique<Record>(*kept));
    }

    void Change(const std::function<bool(Record&)>& change, int32_t code, CMembershipPlan& plan) {
        // Copies are changed in place and visited in list order. One that changes in several steps
        // is planned once for each of them, and one for which the step returns false gets no
        // message.
        for (const auto& copy : m_copies)
            if (change(*copy)) Plan(plan, *copy, code);
    }

  private:
    std::vector<std::unique_ptr<Record>> m_copies;
};

// A new or edited user, then every group that gains, loses or renames it.
CMembershipPlan SaveUser(const CUser& user, int32_t code, const std::string& oldId,
                         const ItemRecords* groups) {
    CMembershipPlan plan;
    Plan(plan, user, code);
    // Only an edit can rename; a new user passes its own ID as the old one.
    bool renamed = code == CFG_MODIFY_USER && oldId != user.m_userId;
    CWorkingCopies<CUserGroup>(groups).Change(
        [&](CUserGroup& group) {
            // The rename comes first so that the membership update already meets the new ID.
            bool changed = renamed && group.RenameMember(oldId, user.m_userId);
            // The update stands left of the || so that it always runs. The other way round, a
            // successful rename would skip it and lose membership changes made in the same edit.
            return group.UpdateMembership(user.m_groups, user.m_userId) || changed;
        },
        CFG_MODIFY_GROUP, plan);
    return plan;
}

CMembershipPlan SaveGroup(const CUserGroup& group, int32_t code, const std::string& oldName,
                          const ItemRecords* users) {
    CMembershipPlan plan;
    Plan(plan, group, code);
    bool renamed = code == CFG_MODIFY_GROUP && oldName != group.m_name;
    CWorkingCopies<CUser>(users).Change(
        [&](CUser& user) {
            // As in SaveUser, rename first and update always: a user who is both renamed into the
            // new group name and otherwise updated is planned once, with both changes.
            bool changed = renamed && user.RenameGroup(oldName, group.m_name);
            return user.UpdateGroupMembership(group.m_members, group.m_name) || changed;
        },
        CFG_MODIFY_USER, plan);
    return plan;
}

}  // namespace

CMembershipPlan NewUser(const CUser& user, const ItemRecords* groups) {
    return SaveUser(user, CFG_ADD_USER, user.m_userId, groups);
}

CMembershipPlan EditUser(const std::string& oldId, const CUser& user, const ItemRecords* groups) {
    return SaveUser(user, CFG_MODIFY_USER, oldId, groups);
}

CMembershipPlan DeleteUsers(const std::vector<const CUser*>& users, const ItemRecords* groups) {
    CMembershipPlan plan;
    plan.push_back({CFG_BEGIN_USER_BATCH, nullptr});
    // One set of copies serves all the deletions. For a group holding a and b, deleting both
    // plans: begin, group without a, delete a, group without either, delete b, end.
    CWorkingCopies<CUserGroup> copies(groups);
    for (const CUser* user : users) {
        copies.Change([&](CUserGroup& group) { return group.UpdateMembership(kNoNames, user->m_userId); },
                      CFG_MODIFY_GROUP, plan);
        Plan(plan, *user, CFG_DELETE_USER);
    }
    plan.push_back({CFG_END_USER_BATCH, nullptr});
    return plan;
}

CMembershipPlan NewGroup(const CUserGroup& group, const ItemRecords* users) {
    return SaveGroup(group, CFG_ADD_GROUP, group.m_name, users);
}

CMembershipPlan EditGroup(const std::string& oldName, const CUserGroup& group, const ItemRecords* users) {
    return SaveGroup(group, CFG_MODIFY_GROUP, oldName, users);
}

CMembershipPlan DeleteGroups(const std::vector<const CUserGroup*>& groups, const ItemRecords* users) {
    CMembershipPlan plan;
    plan.push_back({CFG_BEGIN_USER_BATCH, nullptr});
    CWorkingCopies<CUser> copies(users);
    for (const CUserGroup* group : groups) {
        // The users drop the group before its own deletion is planned, and the next group starts
        // from users already changed.
        copies.Change([&](CUser& user) { return user.UpdateGroupMembership(kNoNames, group->m_name); },
                      CFG_MODIFY_USER, plan);
        Plan(plan, *group, CFG_DELETE_GROUP);
    }
    plan.push_back({CFG_END_USER_BATCH, nullptr});
    return plan;
}

CMembershipPlan RenameGroup(const ItemRecords& users, const std::string& oldName,
                            const std::string& newName) {
    CMembershipPlan plan;
    CWorkingCopies<CUser>(&users).Change([&](CUser& user) { return user.RenameGroup(oldName, newName); },
                                         CFG_MODIFY_USER, plan);
    return plan;
}

CMembershipPlan GroupMembership(const ItemRecords& users, const CUserGroup& group) {
    CMembershipPlan plan;
    // Users are matched by the group's present name, so a rename has to be planned separately with
    // RenameGroup.
    CWorkingCopies<CUser>(&users).Change(
        [&](CUser& user) { return user.UpdateGroupMembership(group.m_members, group.m_name); },
        CFG_MODIFY_USER, plan);
    return plan;
}

CMembershipPlan RenameMember(const ItemRecords& groups, const std::string& oldId, const std::string& newId) {
    CMembershipPlan plan;
    CWorkingCopies<CUserGroup>(&groups).Change(
        [&](CUserGroup& group) { return group.RenameMember(oldId, newId); }, CFG_MODIFY_GROUP, plan);
    return plan;
}

CMembershipPlan UserMembership(const ItemRecords& groups, const CUser& user) {
    CMembershipPlan plan;
    CWorkingCopies<CUserGroup>(&groups).Change(
        [&](CUserGroup& group) { return group.UpdateMembership(user.m_groups, user.m_userId); },
        CFG_MODIFY_GROUP, plan);
    return plan;
}

// An empty plan succeeds. After a failure the messages already sent stay sent, and the rest,
// including a batch's end code, are not tried.
bool Send(CChannel& channel, const CMembershipPlan& plan) {
    for (const CPlannedMessage& message : plan) {
        bool sent = message.record ? channel.SendObject(*message.record, message.code)
                                   : channel.SendCode(message.code);
        if (!sent) return false;
    }
    return true;
}

}  // namespace membership
