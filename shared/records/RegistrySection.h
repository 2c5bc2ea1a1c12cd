// One registry key read and written the way every settings reader of the system does: a read
// returns its default and writes it back when the value is missing (a failed write-back still
// answers the default); a write says whether it was stored; passwords are kept scrambled as hex text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Registry.h"

class CRegistrySection {
  public:
    // The longest text a read returns (its buffer holds 2048 bytes with the NUL).
    static constexpr size_t kMaxText = 2047;

    CRegistrySection(Hive hive, std::string path) : m_hive(hive), m_path(std::move(path)) {}

    Hive GetHive() const { return m_hive; }
    const std::string& GetPath() const { return m_path; }

    // A value stored with the other type is read as its decimal text or number (a text that is no
    // number reads as the default) and is never overwritten by a read.
    int32_t GetInt(std::string_view name, int32_t defaultValue) const;
    std::string GetText(std::string_view name, std::string_view defaultValue) const;
    // False when the value was not stored; registry::LastError() then says why.
    bool SetInt(std::string_view name, int32_t value) const;
    bool SetText(std::string_view name, std::string_view value) const;

    // Scrambled under `key` (PasswordScrambler); empty when missing.
    std::string GetPassword(std::string_view name, std::string_view key) const;
    bool SetPassword(std::string_view name, std::string_view key, std::string_view text) const;

  private:
    Hive m_hive;
    std::string m_path;
};
