#include "shared/records/DHCPReservation.h"

#include <gtest/gtest.h>

#include "tests/shared/RecordImage.h"

namespace {

// A reservation as the configuration program writes it: address, name flag, name or hardware
// address, then its option set (here one with the DNS server option set to one address).
std::string ProgramImage() {
    ImageWriter image;
    image << uint32_t{1} << uint32_t{9};  // record base: schema, identity
    image << uint32_t{2} << std::string_view("192.168.5.20") << int32_t{0}
          << std::string_view("00-A0-c9.14 c8 29");
    image << uint32_t{1} << uint32_t{9} << uint32_t{1} << int32_t{1};  // option set: base, schema, count
    image << uint8_t{6};
    image << uint32_t{1} << uint32_t{9} << uint32_t{1};  // the option: base, schema
    image << int32_t{1} << uint32_t{0} << int32_t{0} << uint32_t{0} << int16_t{0} << uint16_t{0} << int8_t{0}
          << uint8_t{0} << std::string_view("") << int32_t{0} << int32_t{1} << uint32_t{0x0105a8c0};
    return image.Bytes();
}

}  // namespace

TEST(DHCPReservation, ReadsAndWritesTheConfigurationProgramsImage) {
    CDHCPReservation reservation;
    ASSERT_TRUE(LoadImage(reservation, ProgramImage()));
    EXPECT_EQ(reservation.m_address, "192.168.5.20");
    EXPECT_EQ(reservation.m_matchByName, 0);
    EXPECT_EQ(reservation.m_clientKey, "00-A0-c9.14 c8 29");
    CDHCPOption* dns = reservation.m_options.Find(6);
    ASSERT_NE(dns, nullptr);
    EXPECT_EQ(dns->m_hasValue, 1);
    ASSERT_EQ(dns->m_addresses.size(), 1u);
    // Written back byte for byte, but for the identities this process hands out.
    CDHCPReservation copy;
    ASSERT_TRUE(LoadImage(copy, ImageOf(reservation)));
    EXPECT_EQ(copy.m_address, "192.168.5.20");
    EXPECT_EQ(copy.m_clientKey, reservation.m_clientKey);
    EXPECT_EQ(ImageOf(copy).substr(8, 40), ProgramImage().substr(8, 40));
    EXPECT_TRUE(EveryCutIsRefused<CDHCPReservation>(ProgramImage()));
}
