// Addresses, host names and ports as records carry them: IPv4 addresses written as four dotted
// decimal numbers, and the range tests records apply when they arrive.
#pragma once

#include <cstdint>
#include <string_view>

// The address in host order; false when the text is not a dotted address.
bool ParseDottedAddress(std::string_view text, uint32_t& address);
// Octet by octet, not as one number: each octet of `address` is at least the first's and at most the
// last's, or equal to the first's (so a last octet below the first admits only the first's). All in
// host order.
bool IsAddressInRange(uint32_t first, uint32_t last, uint32_t address);
// A text not filled in yet (empty), or a dotted address.
bool IsDottedOrEmpty(std::string_view text);
// A dotted IPv4 address or an IPv6 address.
bool IsAddressText(std::string_view text);
// An address, or a host name of letters, digits, '-', '_' and '.' no longer than DNS allows.
bool IsHostText(std::string_view text);
// A TCP or UDP port a service can listen on or connect to.
constexpr bool IsPortNumber(int32_t port) {
    return port >= 1 && port <= 65535;
}
