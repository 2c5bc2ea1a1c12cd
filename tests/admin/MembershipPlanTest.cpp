// What the users and groups lists send for each action, written as "code record" lines: a user as
// its ID and [groups], a group as its name and {members}.
#include "admin/core/MembershipPlan.h"

#include <gtest/gtest.h>

#include <functional>

#include "shared/records/User.h"
#include "shared/records/UserGroup.h"

namespace {

using Names = std::vector<std::string>;
using Lines = std::vector<std::string>;

// Keeps the names in the order given, so the expected lines check the order of entries as well as
// their presence.
std::string Joined(const Names& names) {
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ",") + name;
    return text;
}

// Turns a plan into text in sending order, so that a whole plan can be compared at once and a
// failure prints readable lines.
Lines Describe(const CMembershipPlan& plan) {
    Lines lines;
    for (const CPlannedMessage& message : plan) {
        std::string line = std::to_string(message.code);
        // A message without a record matches neither cast, since dynamic_cast of a null pointer is
        // null, and stays a bare code such as "125". A record of another type is marked with "?"
        // so that it cannot pass unnoticed.
        if (auto* user = dynamic_cast<const CUser*>(message.record.get()))
            line += " " + user->m_userId + " [" + Joined(user->m_groups) + "]";
        else if (auto* group = dynamic_cast<const CUserGroup*>(message.record.get()))
            line += " " + group->m_name + " {" + Joined(group->m_members) + "}";
        else if (message.record)
            line += " ?";
        lines.push_back(line);
    }
    return lines;
}

// The cases pass the result as a temporary that is gone when the plan is returned, so a plan must
// hold records of its own to be readable afterwards.
std::unique_ptr<CUser> User(const std::string& id, const Names& groups) {
    auto user = std::make_unique<CUser>();
    user->m_userId = id;
    user->m_groups = groups;
    return user;
}

std::unique_ptr<CUserGroup> Group(const std::string& name, const Names& members) {
    auto group = std::make_unique<CUserGroup>();
    group->m_name = name;
    group->m_members = members;
    return group;
}

// The engine's lists: ann in staff and web, bob in staff, cy in none; "Staff" differs from staff.
struct Lists {
    ItemRecords users;
    ItemRecords groups;
    // The positions matter: the cases pick users and groups by index, and the expected messages
    // follow the order of these lists. Both sides of each membership are filled in, the user's
    // groups and the group's members.
    Lists() {
        users.push_back(User("ann", {"staff", "web"}));
        users.push_back(User("bob", {"staff"}));
        users.push_back(User("cy", {}));
        groups.push_back(Group("staff", {"ann", "bob"}));
        groups.push_back(Group("web", {"ann"}));
        groups.push_back(Group("Staff", {}));
    }
    // at() throws on a wrong index, but the cast is unchecked, so users must hold nothing but
    // CUser records; the same goes for groups and CUserGroup.
    const CUser& UserAt(size_t i) const { return static_cast<const CUser&>(*users.at(i)); }
    const CUserGroup& GroupAt(size_t i) const { return static_cast<const CUserGroup&>(*groups.at(i)); }
};

struct PlanCase {
    const char* what;
    // Takes the lists as const because one set serves all cases of a test; each plan is expected
    // to start from the same memberships.
    std::function<CMembershipPlan(const Lists&)> plan;
    Lines sent;
};

}  // namespace

// Codes 102, 103 and 104 carry a new, changed and deleted user, and 107 a changed group. Codes 125
// and 126 enclose a batch. For new and changed users the user goes first and the groups follow;
// for a deletion the groups go first.
TEST(MembershipPlan, UserListActions) {
    const std::vector<PlanCase> cases{
        {"deleting three users: each leaves its groups before it goes, in one batch",
         [](const Lists& l) {
             // Each deletion starts from what the one before it left: staff is sent as {bob} when
             // ann goes and as {} when bob goes. Working from the original lists would put ann
             // back. The 104 record still names the user's original groups.
             return membership::DeleteUsers({&l.UserAt(0), &l.UserAt(1), &l.UserAt(2)}, &l.groups);
         },
         {"125", "107 staff {bob}", "107 web {}", "104 ann [staff,web]", "107 staff {}", "104 bob [staff]",
          "104 cy []", "126"}},
        {"deleting without a group list",
         [](const Lists& l) { return membership::DeleteUsers({&l.UserAt(1)}, nullptr); },
         {"125", "104 bob [staff]", "126"}},
        {"a new user joins the groups it names, exactly",
         [](const Lists&) {
             // Without a group list there is nothing to update, so the user's record goes alone.
             return membership::NewUser(*User("dee", {"Staff", "web", "gone"}), nullptr);
         },
         {"102 dee [Staff,web,gone]"}},
        {"a new user with the group list",
         [](const Lists& l) {
             // The group messages follow the group list, not the user's own order, so web comes
             // before Staff. Names match with case, which leaves staff untouched, and "gone"
             // matches no group and sends nothing.
             return membership::NewUser(*User("dee", {"Staff", "web", "gone"}), &l.groups);
         },
         {"102 dee [Staff,web,gone]", "107 web {ann,dee}", "107 Staff {dee}"}},
        {"a user leaving every group",
         [](const Lists& l) { return membership::EditUser("ann", *User("ann", {}), &l.groups); },
         {"103 ann []", "107 staff {bob}", "107 web {}"}},
        {"a rename keeps the memberships, one message per group",
         [](const Lists& l) {
             // The old ID, passed separately, finds the entries to replace. The new one takes the
             // same place in the member list, so {ann,bob} becomes {anna,bob}, in one message and
             // not a removal and an addition.
             return membership::EditUser("ann", *User("anna", {"staff", "web"}), &l.groups);
         },
         {"103 anna [staff,web]", "107 staff {anna,bob}", "107 web {anna}"}},
        {"a rename in case only is a rename",
         [](const Lists& l) { return membership::EditUser("bob", *User("Bob", {"staff"}), &l.groups); },
         {"103 Bob [staff]", "107 staff {ann,Bob}"}},
        {"a rename that leaves a group and joins another",
         [](const Lists& l) {
             // Rename and membership change meet here: staff loses the old ID, web has it
             // replaced, and Staff, which never held it, gains the new one.
             return membership::EditUser("ann", *User("anna", {"web", "Staff"}), &l.groups);
         },
         {"103 anna [web,Staff]", "107 staff {bob}", "107 web {anna}", "107 Staff {anna}"}},
        {"an edit that changes no membership",
         [](const Lists& l) { return membership::EditUser("bob", *User("bob", {"staff"}), &l.groups); },
         {"103 bob [staff]"}},
    };
    Lists lists;
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Describe(c.plan(lists)), c.sent);
    }
}

// The mirror image of the user actions: 106, 107 and 108 carry a new, changed and deleted group,
// and 103 each user whose group list changes as a result.
TEST(MembershipPlan, GroupListActions) {
    const std::vector<PlanCase> cases{
        {"deleting two groups: their users leave them first",
         [](const Lists& l) {
             // The users are carried forward between the two deletions: ann is sent with [web]
             // after losing staff, then with [] after losing web.
             return membership::DeleteGroups({&l.GroupAt(0), &l.GroupAt(1)}, &l.users);
         },
         {"125", "103 ann [web]", "103 bob []", "108 staff {ann,bob}", "103 ann []", "108 web {ann}", "126"}},
        {"a new group with members",
         [](const Lists& l) {
             // The user messages follow the user list, so ann comes before cy although the group
             // names cy first. "nobody" stays in the group's record but has no user to update.
             return membership::NewGroup(*Group("night", {"cy", "ann", "nobody"}), &l.users);
         },
         {"106 night {cy,ann,nobody}", "103 ann [staff,web,night]", "103 cy [night]"}},
        {"a renamed group",
         [](const Lists& l) {
             // The new name takes the old one's place in each user's list: ann goes from
             // [staff,web] to [crew,web].
             return membership::EditGroup("staff", *Group("crew", {"ann", "bob"}), &l.users);
         },
         {"107 crew {ann,bob}", "103 ann [crew,web]", "103 bob [crew]"}},
        {"a renamed group that loses a member",
         [](const Lists& l) { return membership::EditGroup("staff", *Group("crew", {"bob"}), &l.users); },
         {"107 crew {bob}", "103 ann [web]", "103 bob [crew]"}},
        {"a group emptied",
         [](const Lists& l) { return membership::EditGroup("web", *Group("web", {}), &l.users); },
         {"107 web {}", "103 ann [staff]"}},
        {"without a user list",
         [](const Lists&) { return membership::EditGroup("web", *Group("www", {}), nullptr); },
         {"107 www {}"}},
    };
    Lists lists;
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Describe(c.plan(lists)), c.sent);
    }
}

// The steps that the larger plans need, each called alone on lists with repeated entries and names
// that differ in case. Each call gets the original lists, so the result of one does not feed the
// next.
TEST(MembershipPlan, SingleStepsTakeEveryEqualEntry) {
    ItemRecords users;
    users.push_back(User("ann", {"staff", "web", "staff"}));
    users.push_back(User("bob", {"Staff"}));
    ItemRecords groups;
    groups.push_back(Group("staff", {"ann", "bob", "ann"}));
    groups.push_back(Group("web", {"Ann"}));
    // Both "staff" entries of ann are replaced in place. Bob's "Staff" is another name, so he gets
    // no message.
    EXPECT_EQ(Describe(membership::RenameGroup(users, "staff", "crew")), Lines{"103 ann [crew,web,crew]"});
    // The group's member list is what counts: ann is not in it and loses both entries, while bob
    // gains "staff" beside his "Staff".
    EXPECT_EQ(Describe(membership::GroupMembership(users, *Group("staff", {"bob"}))),
              (Lines{"103 ann [web]", "103 bob [Staff,staff]"}));
    EXPECT_EQ(Describe(membership::RenameMember(groups, "ann", "anna")), Lines{"107 staff {anna,bob,anna}"});
    // The same rule from the user's side: staff loses both "ann" entries, and web gains "ann"
    // since its "Ann" is a different member.
    EXPECT_EQ(Describe(membership::UserMembership(groups, *User("ann", {"web"}))),
              (Lines{"107 staff {bob}", "107 web {Ann,ann}"}));
}
