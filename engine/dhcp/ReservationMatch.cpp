/*
 * Compares a reservation's key with the client, either as a host name or as hardware-address bytes
 * parsed from hex. Malformed hex gives no match rather than an error.
 */
#include "engine/dhcp/ReservationMatch.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "shared/records/DHCPReservation.h"

namespace dhcp {

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for negative values other than EOF, so a char is made
               // unsigned first.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Gives -1 for a character that is not hex; 'B' becomes 'b' and gives 1 + 10 = 11.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

}  // namespace

bool ReservationMatches(const CDHCPReservation& reservation, std::string_view hostName,
                        std::span<const uint8_t, 16> hardwareField) {
    if (reservation.m_matchByName) return EqualsIgnoringCase(reservation.m_clientKey, hostName);
    std::string digits;
    for (char c : reservation.m_clientKey)
        if (c != ' ' && c != '-' && c != '.') digits += c;
    // An empty key, an odd digit, anything not hex or more than 16 bytes names no hardware address.
    if (digits.empty() || digits.size() % 2 != 0 || digits.size() > 32) return false;
    // Zero-filled, so a shorter key matches only a field whose remaining bytes are zero: "1A-2B"
    // becomes 1A 2B and fourteen zeros.
    std::array<uint8_t, 16> key{};
    for (size_t i = 0; i < digits.size(); i += 2) {
        int high = HexDigit(digits[i]), low = HexDigit(digits[i + 1]);
        if (high < 0 || low < 0) return false;
        key[i / 2] = static_cast<uint8_t>(high << 4 | low);
    }
    return std::equal(key.begin(), key.end(), hardwareField.begin());
}

}  // namespace dhcp
