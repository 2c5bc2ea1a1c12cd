// The engine's settings that the set-up program reads and writes (HKEY_USERS\.DEFAULT\Software\Quobrel
// Software\Brackenfold), and the monitor program's own. Reads never store their default: a missing
// value stays missing for the engine, which has defaults of its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine_keys {

constexpr const char* kEngineKey = ".DEFAULT\\Software\\Quobrel Software\\Brackenfold";
constexpr const char* kConfigProgramKey = ".DEFAULT\\Software\\Quobrel Software\\Brackenfold Trevallo";
constexpr const char* kHttpSetup = "HTTP\\Setup";
constexpr const char* kConfigSetup = "Trevallo\\Setup";
constexpr int32_t kStandardConfigPort = 913;

int32_t GetInt(std::string_view section, std::string_view name, int32_t defaultValue);
void SetInt(std::string_view section, std::string_view name, int32_t value);
std::string GetText(std::string_view section, std::string_view name);
void SetText(std::string_view section, std::string_view name, std::string_view value);

// The uninstall's last step: the engine's key and the configuration program's, with all below them.
void DeleteEngineKeys();

// The monitor program's "Setup" values for this user: the engine it connects to and whether it
// shows the maker's picture link (the configuration program's "Guardian", 0 when absent).
void WriteMonitorSettings(const std::string& engineAddress);

}  // namespace engine_keys
