/*
 * Checks how a reservation's key is matched with a client, either as a hardware address written in
 * hex or, when m_matchByName is set, as a host name. The two readings exclude each other.
 */
#include "engine/dhcp/ReservationMatch.h"

#include <gtest/gtest.h>

#include "shared/records/DHCPReservation.h"

namespace {

// The ten bytes not listed are zero, and they take part in the comparison.
constexpr std::array<uint8_t, 16> kHardware{0x00, 0xa0, 0xc9, 0x14, 0xc8, 0x29};

bool Matches(const std::string& key, int byName = 0, std::string_view host = "Office-PC") {
    CDHCPReservation reservation;
    reservation.m_clientKey = key;
    reservation.m_matchByName = byName;
    return dhcp::ReservationMatches(reservation, host, kHardware);
}

}  // namespace

TEST(ReservationMatch, HardwareKeyInAnySpelling) {
    // Dashes, dots and blanks are skipped wherever they stand. Extra zero bytes do no harm,
    // because the hardware address is filled up with zeros too.
    for (const char* key : {"00a0c914c829", "00-A0-C9-14-C8-29", "00.a0.c9.14.c8.29", "00 a0 C9 14 c8 29",
                            "00a0.c914.c829", "00A0c914C829000000"})
        EXPECT_TRUE(Matches(key)) << key;
    // A key that is too short fails as its missing sixth byte does not equal 0x29; colons are not
    // accepted as separators.
    for (const char* key : {"", "00a0c914c828", "00a0c914c8", "00a0c914c829f", "00:a0:c9:14:c8:29", "zz",
                            "00a0c914c82900000000000000000000ff"})
        EXPECT_FALSE(Matches(key)) << key;
}

TEST(ReservationMatch, HostNameIgnoresCaseAndOnlyWhenAsked) {
    EXPECT_TRUE(Matches("office-pc", 1));
    EXPECT_FALSE(Matches("office", 1));
    EXPECT_FALSE(Matches("office-pc", 1, ""));
    // A key read as a hardware address does not match a host name.
    EXPECT_FALSE(Matches("Office-PC", 0));
}
