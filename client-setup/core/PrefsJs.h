// The proxy lines of Firefox's prefs.js: `user_pref("name", value);`, one to a line as Firefox writes
// them. Reading takes the nine proxy preferences (a later line over an earlier one, as Firefox reads
// them); rewriting replaces their values where they stand and appends those missing, every other byte
// kept. Lines that are not such a statement are passed over.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace prefs_js {

enum Pref { kHttp, kHttpPort, kSsl, kSslPort, kFtp, kFtpPort, kType, kSocks, kSocksPort, kPrefCount };
inline constexpr const char* kNames[kPrefCount] = {
    "network.proxy.http",     "network.proxy.http_port", "network.proxy.ssl",
    "network.proxy.ssl_port", "network.proxy.ftp",       "network.proxy.ftp_port",
    "network.proxy.type",     "network.proxy.socks",     "network.proxy.socks_port"};
// Hosts are texts, the others numbers.
bool IsText(Pref pref);

// A text value: the string itself; a number: its decimal text. nullopt when absent or of the other kind.
using Values = std::array<std::optional<std::string>, kPrefCount>;
Values Read(std::string_view text);
// `values` hold the new values in the same form (a text as it is, a number as decimal text).
std::string Rewrite(std::string_view text, const std::array<std::string, kPrefCount>& values);
// A JavaScript string literal of the text.
std::string Quote(std::string_view text);

}  // namespace prefs_js
