/*
 * Turns registry values into numbers, texts and passwords and back, always under the section's one
 * hive and path. Passwords go through GetText and SetText, so they follow the same rules for
 * length and missing values as other texts.
 */
#include "shared/records/RegistrySection.h"

#include <charconv>

#include "shared/records/PasswordScrambler.h"

namespace {

// Reads the bytes lowest first: 10 27 00 00 (hex) gives 0x2710, or 10000. Data shorter than four
// bytes counts as padded with zeros, and bytes past the fourth are ignored.
uint32_t DwordOf(const std::string& data) {
    uint32_t value = 0;
    for (size_t i = 0; i < data.size() && i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<uint8_t>(data[i])) << (8 * i);
    return value;
}

}  // namespace

int32_t CRegistrySection::GetInt(std::string_view name, int32_t defaultValue) const {
    std::optional<RegValue> value = registry::GetValue(m_hive, m_path, name);
    if (!value) {
        SetInt(name, defaultValue);
        return defaultValue;
    }
    if (value->type == RegType::Dword) return static_cast<int32_t>(DwordOf(value->data));
    int64_t number = 0;
    const char* end = value->data.data() + value->data.size();
    auto [stop, error] = std::from_chars(value->data.data(), end, number);
    // The whole text must be a number: "80" reads as 80, but "80 " stops early and gives the
    // default.
    if (error != std::errc() || stop != end || value->data.empty()) return defaultValue;
    // Parsing in 64 bits lets unsigned text through: "4294967295" becomes -1.
    return static_cast<int32_t>(number);
}

std::string CRegistrySection::GetText(std::string_view name, std::string_view defaultValue) const {
    std::optional<RegValue> value = registry::GetValue(m_hive, m_path, name);
    if (!value) {
        SetText(name, defaultValue);
        return std::string(defaultValue.substr(0, kMaxText));
    }
    // Numbers come out unsigned, so a value stored by SetInt as -1 reads here as "4294967295".
    if (value->type == RegType::Dword) return std::to_string(DwordOf(value->data));
    return value->data.substr(0, kMaxText);
}

bool CRegistrySection::SetInt(std::string_view name, int32_t value) const {
    return registry::SetDword(m_hive, m_path, name, static_cast<uint32_t>(value));
}

bool CRegistrySection::SetText(std::string_view name, std::string_view value) const {
    return registry::SetString(m_hive, m_path, name, value);
}

std::string CRegistrySection::GetPassword(std::string_view name, std::string_view key) const {
    return UnscramblePassword(key, GetText(name, ""));
}

bool CRegistrySection::SetPassword(std::string_view name, std::string_view key, std::string_view text) const {
    return SetText(name, ScramblePassword(key, text));
}
