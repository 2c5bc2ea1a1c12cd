// Whether a scope's reservation is meant for the client of a message.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

class CDHCPReservation;

namespace dhcp {

// By host name (option 12, ignoring case) when the reservation says so; else its key, with blanks,
// hyphens and dots dropped, read as hex pairs, must equal the 16-byte hardware-address field.
bool ReservationMatches(const CDHCPReservation& reservation, std::string_view hostName,
                        std::span<const uint8_t, 16> hardwareField);

}  // namespace dhcp
