#include "engine/services/DescriptorReserve.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/services/HeldDescriptors.h"

namespace {

// What the reserve counts is what is held: sessions take their two sockets, and whatever else is
// opened for them is taken beside and given back.
TEST(DescriptorReserveTest, CountsTheDescriptorsHeld) {
    struct Case {
        size_t limit;
        size_t capacity;
    };
    const Case cases[] = {{20000, 20000 - 256}, {1024, 768}, {512, 256}, {100, 2}};
    for (const Case& c : cases) {
        CDescriptorReserve reserve(c.limit);
        EXPECT_EQ(reserve.Capacity(), c.capacity) << c.limit;
    }
    CDescriptorReserve reserve(256 + 10);
    auto never = [] { return [] {}; };
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(reserve.TryTake(never)) << i;
    EXPECT_EQ(reserve.InUse(), 8u);
    // A pipe's two and an outgoing datagram socket fit; one more does not, nor does a session.
    EXPECT_TRUE(reserve.TryTakeMore(1));
    EXPECT_FALSE(reserve.TryTakeMore(2));
    EXPECT_TRUE(reserve.TryTakeMore(1));
    EXPECT_EQ(reserve.InUse(), 10u);
    reserve.Give(1);
    reserve.Give(1);
    reserve.Give();
    EXPECT_EQ(reserve.InUse(), 6u);
    EXPECT_TRUE(reserve.TryTake(never));
}

// Accepting stops once with one line, and goes on once with one line when enough was given back.
TEST(DescriptorReserveTest, StopsAndResumesOnce) {
    CDescriptorReserve reserve(256 + 64);
    std::vector<std::string> lines;
    reserve.SetReport([&](const std::string& text) { lines.push_back(text); });
    int resumed = 0;
    auto resume = [&] { return [&] { ++resumed; }; };
    for (int i = 0; i < 32; ++i)
        ASSERT_TRUE(reserve.TryTake(resume)) << i;
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(reserve.TryTake(resume));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Sessions hold 64 descriptors"), std::string::npos) << lines[0];
    // One session's end is not room enough yet (so that accepting does not stop and go with each).
    reserve.Give();
    EXPECT_EQ(resumed, 0);
    reserve.Give();
    EXPECT_EQ(resumed, 5);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "Sessions ended: connections are accepted again");
}

// What a session opens beside its sockets goes back with its owner, whichever way it goes.
TEST(DescriptorReserveTest, HeldDescriptorsGoBackWithTheirOwner) {
    CDescriptorReserve& reserve = CDescriptorReserve::Instance();
    size_t before = reserve.InUse();
    {
        CHeldDescriptors held;
        ASSERT_TRUE(held.TakeOne());
        ASSERT_TRUE(held.TakeOne());
        EXPECT_EQ(reserve.InUse(), before + 2);
        held.Give();
        EXPECT_EQ(reserve.InUse(), before);
        ASSERT_TRUE(held.TakeOne());
    }
    EXPECT_EQ(reserve.InUse(), before);
}

}  // namespace
