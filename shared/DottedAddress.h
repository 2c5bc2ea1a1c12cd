// IPv4 addresses written as four dotted decimal numbers.
#pragma once

#include <cstdint>
#include <string_view>

// The address in host order; false when the text is not a dotted address.
bool ParseDottedAddress(std::string_view text, uint32_t& address);
