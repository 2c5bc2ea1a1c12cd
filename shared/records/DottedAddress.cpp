/*
 * Checks address and host texts by their form alone, with no name lookup. The dotted parser is the
 * base: the empty-or-dotted and any-address tests call it, and the host test tries the any-address
 * test before it falls back on a character check.
 */
#include "shared/records/DottedAddress.h"

#include <arpa/inet.h>

#include <algorithm>
#include <string>

namespace {
constexpr size_t kMaxHostName = 255;
}  // namespace

bool ParseDottedAddress(std::string_view text, uint32_t& address) {
    // Read as inet_pton reads it (four decimal octets, none with a leading zero), without the copy
    // that would give it a terminating NUL: every connection's address passes here.
    uint32_t value = 0;
    uint32_t octet = 0;
    int octets = 0;
    bool inOctet = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            // An octet that began with 0 takes no further digit, so "0" passes and "01" fails.
            if (inOctet && octet == 0) return false;
            octet = octet * 10 + static_cast<uint32_t>(c - '0');
            if (octet > 255) return false;
            if (!inOctet && ++octets > 4) return false;
            inOctet = true;
        } else if (c == '.' && inOctet && octets < 4) {
            value = value << 8 | octet;
            octet = 0;
            inOctet = false;
        } else {
            return false;
        }
    }
    if (octets < 4) return false;
    address = value << 8 | octet;
    return true;
}

bool IsAddressInRange(uint32_t first, uint32_t last, uint32_t address) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        uint32_t octet = (address >> shift) & 0xFF;
        uint32_t low = (first >> shift) & 0xFF;
        uint32_t high = (last >> shift) & 0xFF;
        if (octet < low || (octet > high && octet != low)) return false;
    }
    return true;
}

bool IsDottedOrEmpty(std::string_view text) {
    uint32_t address;
    return text.empty() || ParseDottedAddress(text, address);
}

bool IsAddressText(std::string_view text) {
    uint32_t v4;
    if (ParseDottedAddress(text, v4)) return true;
    // inet_pton stops at the first NUL, so a text with one inside would be judged by its beginning
    // alone.
    if (text.find('\0') != std::string_view::npos) return false;
    std::string copy(text);
    in6_addr v6;
    return inet_pton(AF_INET6, copy.c_str(), &v6) == 1;
}

bool IsHostText(std::string_view text) {
    if (text.empty() || text.size() > kMaxHostName) return false;
    if (IsAddressText(text)) return true;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_' || c == '.';
    });
}
