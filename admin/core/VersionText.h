// The program's own version and the comparison with an engine's.
#pragma once

#include <string>
#include <string_view>

namespace trevallo {

// Removes, `count` times, the last '.' and what follows it (stops when no '.' is left).
std::string StripVersionFields(std::string_view text, int count);
// ',' becomes '.', blanks go.
std::string NormalizeVersionText(std::string_view text);
// This program's file version, normalised.
std::string ProgramVersion();
// The versions match when they are equal without their last field.
bool VersionsMatch(std::string_view engine, std::string_view program);

}  // namespace trevallo
