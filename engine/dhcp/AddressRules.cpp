/*
 * Turns dotted IPv4 text into host-order numbers and tells which of a subnet's addresses can go to
 * clients.
 */
#include "engine/dhcp/AddressRules.h"

#include <arpa/inet.h>

namespace dhcp {

bool ParseAddress(const std::string& dotted, uint32_t& address) {
    in_addr parsed{};
    if (inet_pton(AF_INET, dotted.c_str(), &parsed) != 1) return false;
    address = ntohl(parsed.s_addr);
    return true;
}

bool IsHandOutAddress(uint32_t address, uint32_t mask) {
    uint32_t host = address & ~mask;
    // With mask 0xFFFFFE00, host part 0x0FF passes, 0x100 fails for its ending and 0x1FF as the
    // broadcast address.
    return (address & 0xFF) != 0 && host != 0 && host != ~mask;
}

}  // namespace dhcp
