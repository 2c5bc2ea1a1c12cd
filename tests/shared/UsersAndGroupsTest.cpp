/*
 * Checks a selection of users and groups: whom it applies to, how it is stored, and how names in
 * it are changed. Group membership comes from a look-up function installed for the whole class,
 * which the fixture sets before each test and clears afterwards. The matching test goes through a
 * table of selections and then repeats one query without the look-up.
 */
#include "shared/records/UsersAndGroups.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/shared/RecordImage.h"

namespace {

// The enabled users of the test and their groups.
const std::map<std::string, std::vector<std::string>, std::less<>> kGroups = {
    {"alice", {"staff", "web"}},
    {"bob", {"night"}},
};

bool TestGroups(std::string_view user, std::vector<std::string>& groups) {
    // The map's std::less<> lets find take the string_view directly. An unknown user returns false
    // and leaves the caller's groups untouched.
    auto it = kGroups.find(user);
    if (it == kGroups.end()) return false;
    groups = it->second;
    return true;
}

// The look-up is static and so shared by every selection; clearing it keeps one test's users from
// reaching another.
class UsersAndGroupsTest : public testing::Test {
  protected:
    void SetUp() override { CUsersAndGroups::SetGroupLookup(TestGroups); }
    void TearDown() override { CUsersAndGroups::SetGroupLookup(nullptr); }
};

}  // namespace

TEST_F(UsersAndGroupsTest, AppliesToEveryoneToNamedUsersAndToMembersOfNamedGroups) {
    CUsersAndGroups everyone(1);
    CUsersAndGroups named(0);
    named.m_users.AddGroup("carol");  // unknown to the user database: matches by name alone
    named.m_groups.AddGroup("web");
    // Names a user but no group, so anyone else is turned down without a look-up.
    CUsersAndGroups usersOnly(0);
    usersOnly.m_users.AddGroup("alice");
    struct Case {
        const CUsersAndGroups& selection;
        const char* user;
        bool defaultResult;
        bool applies;
    } cases[] = {
        {everyone, "", false, true},      {everyone, "anyone", false, true},
        {named, "", false, false},  // no user: the caller's default
        {named, "", true, true},          {named, "carol", false, true},
        {named, "Carol", false, false},                                   // exact
        {named, "alice", false, true},                                    // by group
        {named, "bob", false, false},     {named, "dave", false, false},  // unknown user, no groups
        {usersOnly, "bob", false, false},                                 // no groups named: no look-up
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.selection.AppliesToUser(c.user, c.defaultResult), c.applies) << c.user;

    // Alice matched named through the web group only, so without a look-up she no longer applies.
    CUsersAndGroups::SetGroupLookup(nullptr);
    EXPECT_FALSE(named.AppliesToUser("alice", false));
}

TEST_F(UsersAndGroupsTest, ImageCarriesBothCollectionsAndSchemaOneLacksTheLastTwoSwitches) {
    CUsersAndGroups selection(0);
    selection.SetId(5);
    selection.m_users.SetId(6);
    selection.m_groups.SetId(7);
    selection.m_users.AddGroup("alice");
    selection.m_groups.AddGroup("web");
    selection.m_useDefaultSelection = 0;
    selection.m_further = 0;

    // Builds the bytes field by field: the selection's header and everyone flag, then the users
    // and the groups, each with a header of its own. Only the outer schema varies; the nested
    // collections stay at schema 1.
    auto image = [](uint32_t schema) {
        ImageWriter w;
        w << uint32_t{1} << uint32_t{5} << schema << int32_t{0};
        w << uint32_t{1} << uint32_t{6} << uint32_t{1};
        w.Archive().WriteStringArray({"alice"});
        w << uint32_t{1} << uint32_t{7} << uint32_t{1};
        w.Archive().WriteStringArray({"web"});
        if (schema >= 2) w << int32_t{0} << int32_t{0};
        return w.Bytes();
    };
    // The second line starts the users with id 6 and the third the groups with id 7. The last
    // eight zero bytes are the two switches that schema 2 added.
    EXPECT_TRUE(ImageIs(ImageOf(selection),
                        "01 00 00 00 05 00 00 00 02 00 00 00 00 00 00 00 "
                        "01 00 00 00 06 00 00 00 01 00 00 00 01 00 05 61 "
                        "6c 69 63 65 01 00 00 00 07 00 00 00 01 00 00 00 "
                        "01 00 03 77 65 62 00 00 00 00 00 00 00 00 "));

    // Starts with everyone set, so the 0 found after loading must come from the image. The two
    // switches missing there must read as 1, although the selection above has them at 0.
    CUsersAndGroups old(1);
    ASSERT_TRUE(LoadImage(old, image(1)));
    EXPECT_EQ(old.m_everyone, 0);
    EXPECT_EQ(old.m_useDefaultSelection, 1);
    EXPECT_EQ(old.m_further, 1);
    EXPECT_TRUE(old.m_users.Contains("alice"));
    EXPECT_TRUE(old.m_groups.Contains("web"));

    CUsersAndGroups copy(selection);
    EXPECT_EQ(copy.GetId(), 5u);
    EXPECT_EQ(copy.m_useDefaultSelection, 0);
    EXPECT_EQ(copy.m_users.GetNames(), selection.m_users.GetNames());
}

TEST_F(UsersAndGroupsTest, RenamesTouchOnlyTheirOwnSide) {
    CUsersAndGroups selection(0);
    // The same name stands on both sides, so a rename that strayed to the other list would show.
    selection.m_users.AddGroup("web");
    selection.m_groups.AddGroup("web");
    EXPECT_TRUE(selection.RenameUser("web", "www"));
    // The first rename left no web among the users, so the second has nothing to change and says
    // so.
    EXPECT_FALSE(selection.RenameUser("web", "www"));
    EXPECT_EQ(selection.m_groups.GetNames(), std::vector<std::string>{"web"});
    EXPECT_TRUE(selection.RenameGroup("web", "internet"));
    EXPECT_TRUE(selection.m_users.Contains("www"));
    EXPECT_TRUE(selection.m_groups.Contains("internet"));
}
