/*
 * Checks ParseDottedAddress against a table and against the system's inet_pton, so the two must
 * agree on which texts are addresses and on their values.
 */
#include "shared/records/DottedAddress.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

struct DottedCase {
    std::string_view text;
    bool valid;
    uint32_t address;  // host order, when valid
};

using namespace std::string_view_literals;

constexpr DottedCase kDottedCases[] = {
    {"0.0.0.0", true, 0},
    {"255.255.255.255", true, 0xFFFFFFFF},
    {"192.168.1.20", true, 0xC0A80114},
    {"127.0.0.1", true, 0x7F000001},
    {"10.0.100.9", true, 0x0A006409},
    {"", false, 0},
    {"1.2.3", false, 0},
    {"1.2.3.4.5", false, 0},
    {"1.2.3.4.", false, 0},
    {".1.2.3.4", false, 0},
    {"1..3.4", false, 0},
    {"256.1.1.1", false, 0},
    {"1.2.3.1000", false, 0},
    {"01.2.3.4", false, 0},
    {"1.2.3.00", false, 0},
    {" 1.2.3.4", false, 0},
    {"1.2.3.4 ", false, 0},
    {"1.2.3.-4", false, 0},
    {"1.2.3.4x", false, 0},
    {"0x1.2.3.4", false, 0},
    {"::1", false, 0},
    {"1.2.3.4\0"sv, false, 0},
    {"1.2\0.3.4"sv, false, 0},
};

TEST(DottedAddress, ParsesWhatInetPtonTakes) {
    for (const DottedCase& c : kDottedCases) {
        SCOPED_TRACE(std::string(c.text));
        // A marker value shows that a refused text leaves the caller's variable untouched.
        uint32_t address = 0xDEADBEEF;
        EXPECT_EQ(ParseDottedAddress(c.text, address), c.valid);
        EXPECT_EQ(address, c.valid ? c.address : 0xDEADBEEF);
        // The system's reading of the same text, where it has no NUL inside.
        if (c.text.find('\0') != std::string_view::npos) continue;
        in_addr system;
        // inet_pton reads up to the first NUL, so it can't judge the rows skipped above.
        bool systemValid = inet_pton(AF_INET, std::string(c.text).c_str(), &system) == 1;
        EXPECT_EQ(systemValid, c.valid);
        if (systemValid) {
            EXPECT_EQ(ntohl(system.s_addr), c.address);
        }
    }
}

}  // namespace
