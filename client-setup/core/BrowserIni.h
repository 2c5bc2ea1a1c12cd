// BFBrowser.ini: the engine's address and ports that the server role writes beside the program and
// the client role reads from the disk it runs from (section "Brackenfold": Server, ListenPort,
// ConfigPort). Read as the profile functions read INI files: names without regard to case, blanks
// around names and values dropped, one pair of quotes around a value dropped, the first match taken.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace browser_ini {

constexpr const char* kFileName = "BFBrowser.ini";
constexpr const char* kSection = "Brackenfold";
constexpr size_t kMaxValue = 511;

struct Values {
    std::string server, listenPort, configPort;  // empty when absent
};

// A key's value in an INI text, at most kMaxValue bytes; nullopt when the section or key is absent.
std::optional<std::string> Find(std::string_view text, std::string_view section, std::string_view key);
// The text with the key set: replaced where it is, else added at the end of its section, else in a
// new section at the end. Line breaks in the value become blanks.
std::string Set(std::string_view text, std::string_view section, std::string_view key,
                std::string_view value);

Values Read(const std::string& path);
// 0, or the errno that kept the file from being written.
int Write(const std::string& path, std::string_view key, std::string_view value);

}  // namespace browser_ini
