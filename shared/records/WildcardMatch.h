// Wildcard patterns of site entries, URL filters and reports: '*' takes the text up to the first
// occurrence of the literal run after it (no backtracking), '?' one character, '[...]' one character
// of a set (no ranges), '\' the next character literally.
#pragma once

#include <string_view>

// True when the whole text matches the pattern; `ignoreCase` compares letters without case.
bool WildcardMatch(std::string_view pattern, std::string_view text, bool ignoreCase);
