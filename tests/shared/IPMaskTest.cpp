/*
 * Checks how CIPMask is stored and which addresses it admits. The expected images are put together
 * here from little-endian words and length-prefixed texts, so an error in the record's own writer
 * cannot hide in them. The admission cases turn dotted text into a number through Address and pass
 * it to Admits on a mask built from two texts.
 */
#include "shared/records/IPMask.h"

#include <gtest/gtest.h>

#include "shared/records/DottedAddress.h"
#include "tests/shared/RecordImage.h"

namespace {

// Shifting the value puts the lowest byte first whatever the host's byte order: 7 becomes 07 00 00
// 00.
std::string Le32(uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(value >> (8 * i));
    return bytes;
}

std::string Text(const std::string& text) {
    return std::string(1, static_cast<char>(text.size())) + text;
}

uint32_t Address(const char* text) {
    uint32_t address = 0;
    EXPECT_TRUE(ParseDottedAddress(text, address)) << text;
    return address;
}

}  // namespace

TEST(IPMask, ImageIsTheBaseThenSchemaTwoAndBothAddresses) {
    CIPMask mask("10.0.0.0", "10.255.255.255");
    // The id is taken from the mask because no test step sets it.
    std::string expected = Le32(1) + Le32(mask.GetId()) + Le32(2) + Text("10.0.0.0") + Text("10.255.255.255");
    EXPECT_EQ(ImageOf(mask), expected);

    CIPMask loaded;
    ASSERT_TRUE(LoadImage(loaded, expected));
    EXPECT_EQ(loaded.m_firstAddress, "10.0.0.0");
    EXPECT_EQ(loaded.m_secondAddress, "10.255.255.255");
}

TEST(IPMask, SchemaOneHeldOneAddressThatBecomesBothEnds) {
    CIPMask loaded;
    // Base schema 1, id 7, record schema 1, then a single text; the loader has to copy that text
    // to the second end.
    ASSERT_TRUE(LoadImage(loaded, Le32(1) + Le32(7) + Le32(1) + Text("192.168.1.9")));
    EXPECT_EQ(loaded.m_firstAddress, "192.168.1.9");
    EXPECT_EQ(loaded.m_secondAddress, "192.168.1.9");
    EXPECT_TRUE(loaded.Admits(Address("192.168.1.9")));
    EXPECT_FALSE(loaded.Admits(Address("192.168.1.10")));
}

TEST(IPMask, EntryTestComparesOctetByOctet) {
    struct Case {
        const char* first;
        const char* second;
        const char* address;
        bool admitted;
    } cases[] = {
        {"0.0.0.0", "255.255.255.255", "203.0.113.7", true},
        {"0.0.0.0", "255.255.255.255", "0.0.0.0", true},
        {"0.0.0.0", "255.255.255.255", "255.255.255.255", true},  // an end of all ones is an address
        {"255.255.255.255", "255.255.255.255", "255.255.255.255", true},
        {"255.255.255.255", "255.255.255.255", "255.255.255.254", false},
        {"192.168.0.10", "192.168.0.10", "192.168.0.10", true},  // a single host
        {"192.168.0.10", "192.168.0.10", "192.168.0.11", false},
        {"192.168.0.10", "192.168.0.10", "192.168.0.9", false},
        {"10.0.0.5", "10.0.1.9", "10.0.0.7", true},
        {"10.0.0.5", "10.0.1.9", "10.0.0.200", false},  // not a numeric range
        {"10.0.0.5", "10.0.1.9", "10.0.1.3", false},
        {"10.0.5.0", "10.0.1.255", "10.0.5.77", true},  // a lower second octet admits only the first's
        {"10.0.5.0", "10.0.1.255", "10.0.4.77", false},
        {"10.0.0.0", "not an address", "10.0.0.0", false},
        {"", "10.0.0.9", "10.0.0.1", false},
        {"10.0.0.0", "10.0.0", "10.0.0.0", false},
    };
    for (const Case& c : cases) {
        CIPMask mask(c.first, c.second);
        EXPECT_EQ(mask.Admits(Address(c.address)), c.admitted)
            << c.first << " - " << c.second << " / " << c.address;
    }
}
