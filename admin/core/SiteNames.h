// How the site dialogs read a typed site name, and the one host no list may ban.
#pragma once

#include <string>
#include <string_view>

namespace trevallo {

// The host whose pages tell about the program: a banned or never-prefetched site may not name it
// or a host below it.
inline constexpr std::string_view kMakerInformationHost = "brackenfold.invalid";

// A typed site name as a host: what follows the first "://", cut before the first '/'.
std::string NormaliseSiteName(std::string_view text);
// Whether the typed address, without case, names the maker's information host or one below it
// (message 252).
bool NamesMakerInformationHost(std::string_view address);

}  // namespace trevallo
