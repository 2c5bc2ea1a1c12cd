// INI text as the profile functions read it: section and key names without regard to case, blanks
// around names and values dropped, one pair of quotes around a value dropped, the first match taken.
// Lines that are neither a section header nor a pair are passed over.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ini_text {

struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> values;  // in the file's order
};

// A key's value; nullopt when the section or key is absent.
std::optional<std::string> Find(std::string_view text, std::string_view section, std::string_view key);
// The text with the key set: replaced where it is, else added at the end of its section, else in a
// new section at the end. Line breaks in the value become blanks.
std::string Set(std::string_view text, std::string_view section, std::string_view key,
                std::string_view value);
// Every section in the file's order, each with its pairs (keys before the first header are dropped).
std::vector<Section> Sections(std::string_view text);
// The first value of `key` in the section; nullopt when absent.
std::optional<std::string> ValueOf(const Section& section, std::string_view key);

}  // namespace ini_text
