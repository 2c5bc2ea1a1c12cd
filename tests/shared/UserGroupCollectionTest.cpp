/*
 * Exercises an ordered list of names together with the exact-match look-up kept beside it. One
 * test fixes the stored bytes and loads them back, so writer and reader are held to one layout;
 * the others edit the list and compare its order with what the look-up answers.
 */
#include "shared/records/UserGroupCollection.h"

#include <gtest/gtest.h>

#include "tests/shared/RecordImage.h"

TEST(UserGroupCollection, ImageIsTheNameListAndLoadingRebuildsTheLookUp) {
    CUserGroupCollection names;
    names.SetId(3);
    names.AddGroup("staff");
    names.AddGroup("Web");
    // Three little-endian 32-bit words (1, the id 3, schema 1), a 16-bit count of 2, then each
    // name behind its length byte: 05 for staff, 03 for Web.
    const char* image =
        "01 00 00 00 03 00 00 00 01 00 00 00 02 00 05 73 "
        "74 61 66 66 03 57 65 62 ";
    EXPECT_TRUE(ImageIs(ImageOf(names), image));

    CUserGroupCollection loaded;
    // Loading must replace this entry, not append to it.
    loaded.AddGroup("stale");
    ASSERT_TRUE(LoadImage(loaded, Unhex(image)));
    EXPECT_EQ(loaded.GetNames(), (std::vector<std::string>{"staff", "Web"}));
    EXPECT_TRUE(loaded.Contains("Web"));
    EXPECT_FALSE(loaded.Contains("web"));  // exact
    EXPECT_FALSE(loaded.Contains("stale"));
}

TEST(UserGroupCollection, DuplicatesStayInTheListButLeaveTheLookUpWithTheFirstRemoval) {
    CUserGroupCollection names;
    names.AddGroup("a");
    names.AddGroup("b");
    names.AddGroup("a");
    names.RemoveGroup("a");
    EXPECT_EQ(names.GetNames(), (std::vector<std::string>{"b", "a"}));
    EXPECT_FALSE(names.Contains("a"));
    names.RemoveGroup("missing");
    EXPECT_EQ(names.GetNames().size(), 2u);
}

TEST(UserGroupCollection, RenameReplacesAListedNameOnly) {
    CUserGroupCollection names;
    names.AddGroup("old");
    names.AddGroup("other");
    EXPECT_FALSE(names.Rename("absent", "new"));
    EXPECT_EQ(names.GetNames(), (std::vector<std::string>{"old", "other"}));
    // Renaming to a name already listed does not merge the two entries.
    EXPECT_TRUE(names.Rename("old", "other"));
    EXPECT_EQ(names.GetNames(), (std::vector<std::string>{"other", "other"}));
    EXPECT_TRUE(names.Contains("other"));
    EXPECT_FALSE(names.Contains("old"));
}
