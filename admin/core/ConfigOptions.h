// The engine-wide options by name ("HTTP\Setup") and the rule of the address it accepts
// connections on.
#pragma once

#include <string_view>
#include <vector>

#include "admin/core/TrevalloStrings.h"
#include "ui/core/Form.h"

namespace config_options {
inline constexpr const char* kAcceptIP = "AcceptIP";
inline constexpr const char* kInvalidAddress = trevallo::kInvalidAddress;

// In the order they are asked for and written.
const std::vector<FormSetting>& Settings();
// Empty (any address) or four dotted decimal numbers, 255.255.255.255 included.
bool AcceptIpTaken(std::string_view text);
}  // namespace config_options
