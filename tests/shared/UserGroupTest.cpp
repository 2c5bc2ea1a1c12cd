#include "shared/UserGroup.h"

#include <gtest/gtest.h>

#include "tests/shared/RecordImage.h"

TEST(UserGroup, ImageIsNameDescriptionAndMembers) {
    CUserGroup group;
    group.SetId(9);
    group.m_name = "staff";
    group.m_description = "everyone at the desk";
    group.m_members = {"alice", "bob"};
    ImageWriter expected;
    expected << uint32_t{1} << uint32_t{9} << uint32_t{1} << std::string_view("staff")
             << std::string_view("everyone at the desk");
    expected.Archive().WriteStringArray({"alice", "bob"});
    EXPECT_EQ(ImageOf(group), expected.Bytes());

    CUserGroup loaded;
    ASSERT_TRUE(LoadImage(loaded, expected.Bytes()));
    EXPECT_EQ(loaded.m_name, "staff");
    EXPECT_EQ(loaded.m_description, "everyone at the desk");
    EXPECT_EQ(loaded.m_members, group.m_members);
}
