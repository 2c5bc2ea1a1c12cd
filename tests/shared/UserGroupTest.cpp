/*
 * Fixes the stored layout of a user group and the rules for editing its member list. The image
 * test compares literal bytes and reads them back, while a table of cases runs each edit on a
 * fresh group and checks both the reported change and the resulting members.
 */
#include "shared/records/UserGroup.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/shared/RecordImage.h"

TEST(UserGroup, ImageIsNameDescriptionAndMembers) {
    CUserGroup group;
    group.SetId(9);
    group.m_name = "staff";
    group.m_description = "everyone at the desk";
    group.m_members = {"alice", "bob"};
    // After the three header words (1, id 9, schema 1) each text stands behind one length byte, so
    // the description starts with 14 hex for its 20 characters. The members follow a 16-bit count,
    // 02 00.
    const char* image =
        "01 00 00 00 09 00 00 00 01 00 00 00 05 73 74 61 "
        "66 66 14 65 76 65 72 79 6f 6e 65 20 61 74 20 74 "
        "68 65 20 64 65 73 6b 02 00 05 61 6c 69 63 65 03 "
        "62 6f 62 ";
    EXPECT_TRUE(ImageIs(ImageOf(group), image));

    CUserGroup loaded;
    ASSERT_TRUE(LoadImage(loaded, Unhex(image)));
    EXPECT_EQ(loaded.m_name, "staff");
    EXPECT_EQ(loaded.m_description, "everyone at the desk");
    EXPECT_EQ(loaded.m_members, group.m_members);
}

namespace {

using Names = std::vector<std::string>;

struct MemberListCase {
    const char* what;
    Names before;
    std::function<bool(CUserGroup&)> change;
    Names after;
    bool changed;
};

}  // namespace

TEST(UserGroup, MemberListEditsTakeEveryExactEntry) {
    const Names groups{"web", "staff"};
    const std::vector<MemberListCase> cases{
        {"rename, twice listed",
         {"ann", "bob", "ann"},
         [](CUserGroup& g) { return g.RenameMember("ann", "anna"); },
         {"anna", "bob", "anna"},
         true},
        {"rename, other case",
         {"Ann"},
         [](CUserGroup& g) { return g.RenameMember("ann", "anna"); },
         {"Ann"},
         false},
        {"named, joins",
         {"bob"},
         [&](CUserGroup& g) { return g.UpdateMembership(groups, "ann"); },
         {"bob", "ann"},
         true},
        {"named, already in",
         {"ann"},
         [&](CUserGroup& g) { return g.UpdateMembership(groups, "ann"); },
         {"ann"},
         false},
        {"not named, every entry goes",
         {"ann", "bob", "ann"},
         [](CUserGroup& g) {
             // Names are compared exactly: Staff is not this group's name, so ann counts as not
             // named and both of her entries go.
             return g.UpdateMembership({"Staff", "web"}, "ann");
         },
         {"bob"},
         true},
        {"not named, not a member",
         {"bob"},
         [](CUserGroup& g) { return g.UpdateMembership({}, "ann"); },
         {"bob"},
         false},
        {"remove, every entry",
         {"ann", "bob", "ann", "ANN"},
         [](CUserGroup& g) {
             // The removal's own outcome is read from the member list alone; the fixed true only
             // lets it share the table.
             g.RemoveMember("ann");
             return true;
         },
         {"bob", "ANN"},
         true},
    };
    for (const MemberListCase& c : cases) {
        SCOPED_TRACE(c.what);
        CUserGroup group;
        // UpdateMembership looks for this name in the groups it is given, so the list of web and
        // staff makes ann a member.
        group.m_name = "staff";
        group.m_members = c.before;
        EXPECT_EQ(c.change(group), c.changed);
        EXPECT_EQ(group.m_members, c.after);
    }
}
