/*
 * Checks CIpRange as a stored record, as a message received from a monitor program and as an
 * address filter. Message puts a text header before an image and Receive runs the result through
 * CConfigMessage::ParseObject, so the accept and refuse cases exercise the parser's checks and not
 * just the loader. The last test calls Admits directly, without any message.
 */
#include "shared/records/IpRange.h"

#include <gtest/gtest.h>

#include "shared/records/ConfigMessage.h"
#include "shared/records/DottedAddress.h"
#include "tests/shared/RecordImage.h"

namespace {

// After the three header words comes the last address, with length 0e for 14 characters, and then
// the first with length 08. Swapping the two would still load, but with the ends reversed.
constexpr const char* kImage =
    "01 00 00 00 15 00 00 00 01 00 00 00 0e 31 30 2e "
    "32 35 35 2e 32 35 35 2e 32 35 35 08 31 30 2e 30 "
    "2e 30 2e 30 ";

uint32_t Address(const char* text) {
    uint32_t address = 0;
    EXPECT_TRUE(ParseDottedAddress(text, address)) << text;
    return address;
}

// An object message as a monitor program sends a range to the engine.
std::string Message(const std::string& image) {
    // The count 17 covers the header up to and including the space after the class name. The NUL
    // that ends the header is added separately, and the image follows with its own zero bytes
    // intact.
    return std::string("45 33 + CIpRange ", 17) + '\0' + image;
}

CConfigMessage::Parsed Receive(const std::string& payload) {
    const CRuntimeClass* classes[] = {RUNTIME_CLASS(CIpRange)};
    return CConfigMessage::ParseObject(payload, classes, CConfigMessage::Identity::kFromHeader);
}

}  // namespace

TEST(IpRange, ImageHoldsTheLastAddressBeforeTheFirst) {
    CIpRange range("10.0.0.0", "10.255.255.255");
    range.SetId(0x15);
    EXPECT_TRUE(ImageIs(ImageOf(range), kImage));

    CIpRange back;
    ASSERT_TRUE(LoadImage(back, Unhex(kImage)));
    EXPECT_EQ(back.m_firstAddress, "10.0.0.0");
    EXPECT_EQ(back.m_lastAddress, "10.255.255.255");
    EXPECT_TRUE(EveryCutIsRefused<CIpRange>(Unhex(kImage)));

    // A copy keeps the id as well as the addresses.
    CIpRange copy(range);
    EXPECT_EQ(copy.GetId(), 0x15u);
    EXPECT_EQ(copy.m_lastAddress, "10.255.255.255");
}

TEST(IpRange, AReceivedRangeTakesTheHeaderIdentityAndNeedsTwoDottedEnds) {
    auto parsed = Receive(Message(Unhex(kImage)));
    ASSERT_NE(parsed.record, nullptr);
    // The image carries id 0x15, which is 21, while the header says 33; with kFromHeader the
    // header wins.
    EXPECT_EQ(parsed.record->GetId(), 33u);

    struct Case {
        const char* first;
        const char* last;
        bool accepted;
    } cases[] = {
        {"192.168.0.1", "192.168.0.1", true},
        {"0.0.0.0", "255.255.255.255", true},
        {"", "10.0.0.9", false},
        {"10.0.0.1", "", false},
        {"10.0.0", "10.0.0.9", false},
        {"10.0.0.1", "10.0.0.256", false},
        {"10.0.0.1", "gateway", false},
        {"0x0a.0.0.1", "10.0.0.9", false},
        {"10.0.0.1", "10.0.0.9 ", false},
    };
    for (const Case& c : cases) {
        // The constructor takes the texts as they are and the image stores them, so a bad end is
        // first refused on receipt.
        CIpRange range(c.first, c.last);
        auto received = Receive(Message(ImageOf(range)));
        EXPECT_EQ(received.record != nullptr, c.accepted) << c.first << " - " << c.last;
        // A refusal must come with a fault and an accepted record without one.
        EXPECT_EQ(received.fault.has_value(), !c.accepted) << c.first << " - " << c.last;
    }
    std::string embeddedNul = Unhex(
        "01 00 00 00 15 00 00 00 01 00 00 00 0a 31 30 2e 30 2e 30 2e 39 00 78 "
        "08 31 30 2e 30 2e 30 2e 30");
    EXPECT_EQ(Receive(Message(embeddedNul)).record, nullptr);
}

TEST(IpRange, AdmitsOctetByOctetUpToTheLastAddressOfAll) {
    struct Case {
        const char* first;
        const char* last;
        const char* address;
        bool admitted;
    } cases[] = {
        {"10.0.0.0", "10.255.255.255", "10.5.3.7", true},
        {"192.168.0.10", "192.168.1.5", "192.168.0.200", false},  // not one number
        {"192.168.0.10", "192.168.1.5", "192.168.1.10", true},
        {"192.168.0.10", "192.168.1.5", "192.168.1.5", false},   // its last octet lies below the first's
        {"192.168.0.10", "192.168.0.10", "192.168.0.10", true},  // a single address
        {"192.168.0.10", "192.168.0.10", "192.168.0.11", false},
        {"192.168.0.10", "192.168.0.10", "192.168.0.9", false},
        {"0.0.0.0", "255.255.255.255", "203.0.113.7", true},  // an end of all ones still matches
        {"203.0.113.0", "255.255.255.255", "203.0.113.7", true},
        {"255.255.255.255", "255.255.255.255", "255.255.255.255", true},
        {"10.0.5.0", "10.0.1.255", "10.0.5.77", true},  // a lower last octet admits only the first's
        {"10.0.5.0", "10.0.1.255", "10.0.4.77", false},
        {"10.0.0.0", "gateway", "10.0.0.0", false},
    };
    for (const Case& c : cases) {
        CIpRange range(c.first, c.last);
        EXPECT_EQ(range.Admits(Address(c.address)), c.admitted)
            << c.first << " - " << c.last << " / " << c.address;
    }
}
