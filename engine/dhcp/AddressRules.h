// Which addresses of a subnet a DHCP server may hand out. Addresses here are numbers in host byte
// order, so that ranges compare as numbers.
#pragma once

#include <cstdint>
#include <string>

namespace dhcp {

// A dotted address as a host-order number; false for anything else.
bool ParseAddress(const std::string& dotted, uint32_t& address);

// Neither the subnet's own address nor its broadcast address, and not ending in 0 (kept from
// servers that never hand those out); .255 inside a wider mask stays a host.
bool IsHandOutAddress(uint32_t address, uint32_t mask);

inline bool InRange(uint32_t address, uint32_t first, uint32_t last) {
    return first <= address && address <= last;
}

inline bool InSubnet(uint32_t address, uint32_t subnetAddress, uint32_t mask) {
    return (address & mask) == (subnetAddress & mask);
}

}  // namespace dhcp
