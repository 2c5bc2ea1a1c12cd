#include "shared/records/UserGroup.h"

#include <gtest/gtest.h>

#include "tests/shared/RecordImage.h"

TEST(UserGroup, ImageIsNameDescriptionAndMembers) {
    CUserGroup group;
    group.SetId(9);
    group.m_name = "staff";
    group.m_description = "everyone at the desk";
    group.m_members = {"alice", "bob"};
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
