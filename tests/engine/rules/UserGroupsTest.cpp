/*
 * Exercises the CUserGroups database through its public calls: adding members from quoted text,
 * saving and loading, renaming and removing. Each test builds a Fixture, which seeds staff and web
 * over a path in a temporary folder, then reads results back as copies through GetGroup. The
 * boolean given to Add, AddMember, Modify and Remove asks for a save, so a test that passes false
 * works in memory.
 */
#include "engine/rules/UserGroups.h"

#include <gtest/gtest.h>

#include "platform/File.h"
#include "tests/platform/TempRoot.h"
#include "tests/shared/RecordImage.h"

namespace {

std::unique_ptr<CUserGroup> MakeGroup(const char* name, std::vector<std::string> members = {}) {
    auto group = std::make_unique<CUserGroup>();
    group->m_name = name;
    group->m_description = std::string("about ") + name;
    group->m_members = std::move(members);
    return group;
}

struct Fixture {
    Fixture() {
        // The hook captures this, so a Fixture has to stay where it was built.
        groups.SetRenameHook([this](const std::string& oldName, const std::string& newName) {
            renames.emplace_back(oldName, newName);
        });
        groups.Add(MakeGroup("staff"), false);
        groups.Add(MakeGroup("web", {"alice"}), false);
    }

    // A missing group is recorded as a failure and yields an empty list, because a function that
    // returns a value cannot use ASSERT_TRUE.
    std::vector<std::string> Members(const char* name) {
        CUserGroup group;
        EXPECT_TRUE(groups.GetGroup(name, group)) << name;
        return group.m_members;
    }

    TempRoot temp;
    // Initialised from temp and then used by groups, so these three members must keep their order.
    std::string file = temp.Path() + "/Brackenfold.UserGroups";
    CUserGroups groups{file};
    std::vector<std::pair<std::string, std::string>> renames;
};

}  // namespace

// The rows share one fixture and add up, so their order decides the final member list. Text
// outside the quotes is ignored, and three quotes are not enough.
TEST(UserGroups, AddMemberTakesTheGroupAndUserFromFourQuotes) {
    Fixture f;
    struct Case {
        const char* text;
        bool added;
    } cases[] = {
        {"\"staff\" \"alice\"", true},
        {"\"staff\"\"bob\"", true},
        {"\"staff\" \"alice\"", true},  // no test for duplicates
        {"x\"staff\"y\"carol\"z", true},
        {"\"nobody\" \"alice\"", false},
        {"\"Staff\" \"alice\"", false},  // exact group name
        {"\"staff\" \"dave", false},
        {"staff alice", false},
        {"", false},
    };
    for (const Case& c : cases) {
        CUserGroup group;
        EXPECT_EQ(f.groups.AddMember(c.text, false, &group), c.added) << c.text;
        if (c.added) {
            EXPECT_EQ(group.m_name, "staff");
        }
    }
    EXPECT_EQ(f.Members("staff"), (std::vector<std::string>{"alice", "bob", "alice", "carol"}));
    EXPECT_EQ(f.Members("web"), std::vector<std::string>{"alice"});
}

TEST(UserGroups, SavedGroupsLoadBackInOrderAndTheObjectImageCarriesTheSchemaOnly) {
    Fixture f;
    // The save writes the whole database, which is why staff, added without saving, is loaded back
    // too.
    ASSERT_TRUE(f.groups.AddMember("\"web\" \"bob\"", true));
    CUserGroups loaded(f.file);
    EXPECT_EQ(loaded.GetCount(), 2u);
    CUserGroup web;
    ASSERT_TRUE(loaded.GetGroup("web", web));
    EXPECT_EQ(web.m_description, "about web");
    EXPECT_EQ(web.m_members, (std::vector<std::string>{"alice", "bob"}));
    std::vector<std::string> names;
    loaded.SendAll([&](uint32_t code, const CDVObject& record) {
        EXPECT_EQ(code, CUserGroups::CFG_GROUP_ADDED);
        names.push_back(dynamic_cast<const CUserGroup&>(record).m_name);
    });
    EXPECT_EQ(names, (std::vector<std::string>{"staff", "web"}));

    loaded.SetId(8);
    // The second four bytes are the ID 8, lowest byte first. Twelve bytes in all, so neither of
    // the two loaded groups is in the image.
    EXPECT_TRUE(ImageIs(ImageOf(loaded), "01 00 00 00 08 00 00 00 01 00 00 00"));
}

TEST(UserGroups, ModifyRenamesFirstAndKeepsTheIdentity) {
    Fixture f;
    CUserGroup incoming;
    ASSERT_TRUE(f.groups.GetGroup("web", incoming));
    // The new name is not in the database yet, so Modify has to find the group by the identity
    // that GetGroup copied.
    incoming.m_name = "internet";
    CUserGroup stored;
    ASSERT_TRUE(f.groups.Modify(incoming, &stored, false));
    EXPECT_EQ(f.renames, (std::vector<std::pair<std::string, std::string>>{{"web", "internet"}}));
    EXPECT_EQ(stored.GetId(), incoming.GetId());
    CUserGroup old;
    EXPECT_FALSE(f.groups.GetGroup("web", old));
    EXPECT_EQ(f.Members("internet"), std::vector<std::string>{"alice"});
    EXPECT_FALSE(CFile::Exists(f.file));  // not asked to save
}

TEST(UserGroups, ASecondGroupOfTheSameNameIsFoundAgainWhenTheOtherGoes) {
    Fixture f;
    auto twin = MakeGroup("staff", {"twin"});
    CUserGroup twinCopy;
    // Copied before the move below gives the twin away. The copy carries its identity, which
    // Remove needs to tell it from the first staff.
    twinCopy.CopyFrom(*twin);
    f.groups.Add(std::move(twin), false);
    // With two groups of one name, the lookup gives the one added later.
    EXPECT_EQ(f.Members("staff"), std::vector<std::string>{"twin"});
    uint32_t id = 0;
    ASSERT_TRUE(f.groups.Remove(twinCopy, &id, false));
    EXPECT_EQ(id, twinCopy.GetId());
    EXPECT_EQ(f.Members("staff"), std::vector<std::string>{});  // the first one again
    EXPECT_FALSE(f.groups.Remove(twinCopy, &id, false));
}
