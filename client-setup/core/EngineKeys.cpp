/*
 * Maps a section and a value name to the registry below kEngineKey in the Users hive. A read that
 * yields nothing becomes the caller's default or an empty string. WriteMonitorSettings crosses
 * hives: it reads the configuration program's key and writes to the current user's.
 */
#include "client-setup/core/EngineKeys.h"

#include "platform/Registry.h"

namespace engine_keys {
namespace {

std::string EnginePath(std::string_view section) {
    return std::string(kEngineKey) + "\\" + std::string(section);
}

constexpr const char* kMonitorSetup = "Software\\Quobrel Software\\Vantorix\\Setup";

}  // namespace

int32_t GetInt(std::string_view section, std::string_view name, int32_t defaultValue) {
    auto value = registry::GetDword(Hive::Users, EnginePath(section), name);
    // The registry value is unsigned; this cast and the one in SetInt keep the bits, so -1 is
    // stored as 0xFFFFFFFF and read back as -1.
    return value ? static_cast<int32_t>(*value) : defaultValue;
}

void SetInt(std::string_view section, std::string_view name, int32_t value) {
    registry::SetDword(Hive::Users, EnginePath(section), name, static_cast<uint32_t>(value));
}

std::string GetText(std::string_view section, std::string_view name) {
    return registry::GetString(Hive::Users, EnginePath(section), name).value_or("");
}

void SetText(std::string_view section, std::string_view name, std::string_view value) {
    registry::SetString(Hive::Users, EnginePath(section), name, value);
}

void DeleteEngineKeys() {
    registry::DeleteKey(Hive::Users, kEngineKey);
    registry::DeleteKey(Hive::Users, kConfigProgramKey);
}

void WriteMonitorSettings(const std::string& engineAddress) {
    registry::SetString(Hive::CurrentUser, kMonitorSetup, "EngineIPAddr",
                        engineAddress.empty() ? "127.0.0.1" : engineAddress);
    // Has to run before DeleteEngineKeys, which removes the key read here; after it ShowAds would
    // become 0.
    auto guardian =
        registry::GetDword(Hive::Users, std::string(kConfigProgramKey) + "\\Settings", "Guardian");
    registry::SetDword(Hive::CurrentUser, kMonitorSetup, "ShowAds", guardian.value_or(0));
}

}  // namespace engine_keys
