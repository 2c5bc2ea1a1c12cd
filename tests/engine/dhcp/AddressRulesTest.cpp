/*
 * Checks the address arithmetic that the choice of an address rests on: parsing dotted text,
 * testing a range or subnet, and telling host addresses from those that must not be given out.
 * Texts go through ParseAddress first, so the other checks work on its numeric results.
 */
#include "engine/dhcp/AddressRules.h"

#include <gtest/gtest.h>

namespace {

// The check inside makes a mistyped address in a table fail by its text, instead of passing on as
// 0.
uint32_t A(const char* dotted) {
    uint32_t address = 0;
    EXPECT_TRUE(dhcp::ParseAddress(dotted, address)) << dotted;
    return address;
}

}  // namespace

TEST(AddressRules, NetworkAndBroadcastOfTheMaskAreNeverHandedOut) {
    struct Case {
        const char* address;
        const char* mask;
        bool handOut;
    };
    const Case cases[] = {
        {"192.168.1.1", "255.255.255.0", true},     {"192.168.1.254", "255.255.255.0", true},
        {"192.168.1.255", "255.255.255.0", false},  {"192.168.1.0", "255.255.255.0", false},
        {"10.0.1.255", "255.255.0.0", true},        {"10.0.255.255", "255.255.0.0", false},
        {"10.0.1.0", "255.255.0.0", false},         {"192.168.1.127", "255.255.255.128", false},
        {"192.168.1.129", "255.255.255.128", true}, {"192.168.1.1", "255.255.255.255", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dhcp::IsHandOutAddress(A(c.address), A(c.mask)), c.handOut) << c.address << "/" << c.mask;
}

// Numbers, not bytes in memory: 10.0.1.2 lies between 10.0.0.250 and 10.0.2.5.
TEST(AddressRules, RangesCompareAsNumbers) {
    EXPECT_TRUE(dhcp::InRange(A("10.0.1.2"), A("10.0.0.250"), A("10.0.2.5")));
    EXPECT_FALSE(dhcp::InRange(A("10.0.2.6"), A("10.0.0.250"), A("10.0.2.5")));
    EXPECT_FALSE(dhcp::InRange(A("9.255.255.255"), A("10.0.0.0"), A("10.0.0.9")));
    EXPECT_TRUE(dhcp::InSubnet(A("10.0.7.9"), A("10.0.0.1"), A("255.255.0.0")));
    EXPECT_FALSE(dhcp::InSubnet(A("10.1.0.9"), A("10.0.0.1"), A("255.255.0.0")));
    uint32_t unused;
    // Exactly four numbers up to 255 are taken, with nothing after them: even a trailing blank
    // fails the parse.
    for (const char* bad : {"", "10.0.0", "10.0.0.256", "host.example", "10.0.0.1 "})
        EXPECT_FALSE(dhcp::ParseAddress(bad, unused)) << bad;
}
