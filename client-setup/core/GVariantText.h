// The text form in which gsettings prints and takes values: strings in single or double quotes with
// backslash escapes, arrays of strings as ['a', 'b'] (an empty one also as "@as []").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gvariant_text {

std::optional<std::string> ParseString(std::string_view text);
std::optional<std::vector<std::string>> ParseStrings(std::string_view text);
std::string QuoteString(std::string_view text);
std::string QuoteStrings(const std::vector<std::string>& texts);

}  // namespace gvariant_text
