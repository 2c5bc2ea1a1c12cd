/*
 * Pins the stored image of a CDialerState: a filled record must produce kImage byte for byte, and
 * loading kImage into an empty record must give the same five values.
 */
#include "shared/records/DialerState.h"

#include <gtest/gtest.h>

#include "tests/shared/RecordImage.h"

namespace {

constexpr const char* kImage =
    "01 00 00 00 03 00 00 00 01 00 00 00 02 00 00 00 "
    "b3 02 00 00 07 44 69 61 6c 69 6e 67 0d 41 63 63 "
    "65 73 73 20 64 65 6e 69 65 64 06 4f 66 66 69 63 "
    "65 ";

}  // namespace

TEST(DialerState, ImageInFieldOrder) {
    CDialerState state(2, 691, "Dialing", "Access denied", "Office");
    // The constructor takes no id, so it is set separately before the image is made.
    state.SetId(3);
    EXPECT_TRUE(ImageIs(ImageOf(state), kImage));

    CDialerState back;
    ASSERT_TRUE(LoadImage(back, Unhex(kImage)));
    EXPECT_EQ(back.m_state, 2);
    EXPECT_EQ(back.m_error, 691);
    EXPECT_EQ(back.m_stateText, "Dialing");
    EXPECT_EQ(back.m_errorText, "Access denied");
    EXPECT_EQ(back.m_connectionName, "Office");
    EXPECT_TRUE(EveryCutIsRefused<CDialerState>(Unhex(kImage)));
}
