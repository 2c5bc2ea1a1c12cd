#include "shared/DottedAddress.h"

#include <arpa/inet.h>

#include <string>

bool ParseDottedAddress(std::string_view text, uint32_t& address) {
    std::string copy(text);  // inet_pton wants its terminating NUL
    in_addr parsed;
    if (inet_pton(AF_INET, copy.c_str(), &parsed) != 1) return false;
    address = ntohl(parsed.s_addr);
    return true;
}
