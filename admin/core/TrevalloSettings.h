// The configuration program's settings: its own registry key for everything it keeps, and the
// per-user profile for the recent-servers list only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shared/RegistrySection.h"

namespace trevallo {

// HKEY_USERS .DEFAULT\Software\Quobrel Software\Brackenfold Trevallo\<section>. An integer read with
// a default writes the default back when the value is missing.
CRegistrySection Section(std::string_view section);
// The per-user profile (HKEY_CURRENT_USER\Software\Quobrel Software\Brackenfold Trevallo\<section>).
CRegistrySection ProfileSection(std::string_view section);

// Named settings that several windows read.
inline int32_t Tooltips() {
    return Section("View").GetInt("Tooltips", 1);
}
inline int32_t AlwaysOnTop() {
    return Section("Settings").GetInt("AlwaysOnTop", 0);
}
inline int32_t ShowServerNameFirst() {
    return Section("View").GetInt("ShowServerNameFirst", 0);
}
inline int32_t WhenStarting() {
    return Section("Setup").GetInt("When Starting", 0);
}
inline int32_t RecentListSize() {
    return Section("Setup").GetInt("MRU Size", 4);
}
inline std::string SpecialEditionName() {
    return Section("Setup").GetText("Special Edition Name", "");
}
// Whether a tree node of the type starts expanded ("Expand%02d").
int32_t ExpandState(int32_t typeCode, int32_t defaultValue);
void SetExpandState(int32_t typeCode, int32_t value);

}  // namespace trevallo
