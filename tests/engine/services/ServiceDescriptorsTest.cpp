#include "engine/services/ServiceDescriptors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

auto Never() {
    return [] { return [] {}; };
}

// One service takes at most all but a quarter of the process's descriptors: the rest stays for the
// others, and the process's reserve counts every service's.
TEST(ServiceDescriptorsTest, OneServiceLeavesAQuarterToTheOthers) {
    struct Case {
        size_t limit;
        size_t share;
    };
    // (limit - 256) less a quarter of it, in whole sessions.
    const Case cases[] = {{256 + 64, 48}, {256 + 400, 300}, {20000, 14808}};
    for (const Case& c : cases) {
        CDescriptorReserve reserve(c.limit);
        CServiceDescriptors flooded(reserve), other(reserve);
        EXPECT_EQ(flooded.Capacity(), c.share) << c.limit;
        size_t taken = 0;
        while (flooded.TryTake(Never()))
            taken += CDescriptorReserve::kPerSession;
        EXPECT_EQ(taken, c.share) << c.limit;
        EXPECT_FALSE(flooded.TryTakeMore(1)) << c.limit;
        // The other service gets what is left, then nothing: the process's reserve is reached.
        size_t left = 0;
        while (other.TryTake(Never()))
            left += CDescriptorReserve::kPerSession;
        EXPECT_EQ(left, reserve.Capacity() - c.share) << c.limit;
        EXPECT_EQ(reserve.InUse(), reserve.Capacity()) << c.limit;
        EXPECT_EQ(other.InUse(), left) << c.limit;
    }
}

// A service at its share stops with one line and goes on when its own sessions end; a refusal by
// the process's reserve gives the service's share back.
TEST(ServiceDescriptorsTest, StopsAtItsShareAndGoesOn) {
    CDescriptorReserve reserve(256 + 64);
    CServiceDescriptors flooded(reserve), other(reserve);
    std::vector<std::string> lines;
    flooded.SetReport([&](const std::string& text) { lines.push_back(text); });
    int resumed = 0;
    auto resume = [&] { return [&] { ++resumed; }; };
    for (int i = 0; i < 24; ++i)
        ASSERT_TRUE(flooded.TryTake(resume)) << i;
    EXPECT_FALSE(flooded.TryTake(resume));
    EXPECT_FALSE(flooded.TryTake(resume));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Sessions hold 48 descriptors"), std::string::npos) << lines[0];
    // The other service's sessions ending does not wake it; its own ending does.
    ASSERT_TRUE(other.TryTake(Never()));
    other.Give();
    EXPECT_EQ(resumed, 0);
    for (int i = 0; i < 2; ++i)
        flooded.Give();
    EXPECT_EQ(resumed, 2);
    ASSERT_EQ(lines.size(), 2u);

    // The other service fills the process's reserve: a take by the flooded one fails and leaves
    // its share as it was.
    while (other.TryTake(Never())) {
    }
    size_t held = flooded.InUse();
    EXPECT_FALSE(flooded.TryTake(Never()));
    EXPECT_FALSE(flooded.TryTakeMore(1));
    EXPECT_EQ(flooded.InUse(), held);
    EXPECT_EQ(reserve.InUse(), reserve.Capacity());
}

}  // namespace
