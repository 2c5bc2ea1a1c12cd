/*
 * Reads and writes the program's settings under one per-user registry key, with each section as a
 * subkey. The typed getters and setters at the top carry everything below them: the engine
 * address, the menu port, the last server state and window positions. Nothing is cached, so each
 * call sees what the registry holds at that moment.
 */
#include "monitor/core/VantorixProfile.h"

#include <strings.h>

#include <cstdlib>
#include <optional>

#include "platform/Registry.h"
#include "ui/core/RecentServers.h"

namespace vantorix {

namespace {

std::string KeyOf(std::string_view section) {
    return std::string(kProfileKey) + "\\" + std::string(section);
}

}  // namespace

// Only a missing value, or a DWORD that cannot be read, gives the default. Text without leading
// digits gives 0: "12abc" reads as 12, "abc" as 0.
int32_t GetInt(std::string_view section, std::string_view name, int32_t defaultValue) {
    std::optional<RegValue> value = registry::GetValue(Hive::CurrentUser, KeyOf(section), name);
    if (!value) return defaultValue;
    if (value->type == RegType::Dword) {
        std::optional<uint32_t> number = registry::GetDword(Hive::CurrentUser, KeyOf(section), name);
        // The cast undoes the one in SetInt, so negative numbers survive: -1 is stored as
        // 0xFFFFFFFF and comes back as -1.
        return number ? static_cast<int32_t>(*number) : defaultValue;
    }
    // A number kept as text reads as the profile calls read it: its leading digits.
    return static_cast<int32_t>(std::strtol(value->data.c_str(), nullptr, 10));
}

std::string GetText(std::string_view section, std::string_view name, std::string_view defaultValue) {
    std::optional<std::string> text = registry::GetString(Hive::CurrentUser, KeyOf(section), name);
    return text ? *text : std::string(defaultValue);
}

void SetInt(std::string_view section, std::string_view name, int32_t value) {
    registry::SetDword(Hive::CurrentUser, KeyOf(section), name, static_cast<uint32_t>(value));
}

void SetText(std::string_view section, std::string_view name, std::string_view value) {
    registry::SetString(Hive::CurrentUser, KeyOf(section), name, value);
}

std::string EngineAddress() {
    std::string address = GetText("Setup", "EngineIPAddr", "");
    // An address stored as empty counts as not set and falls through to the recent servers.
    if (!address.empty()) return address;
    CRecentServers recent = CRecentServers::Load();
    if (!recent.Names().empty()) return recent.Names().front();
    return "127.0.0.1";
}

void StoreAppPort(int32_t port) {
    // Both keys are written or cleared together so that program and engine agree on the port. A
    // negative port clears them too, after which AppPort() gives its default of 712.
    if (port > 0) {
        SetInt("Setup", "AppPort", port);
        registry::SetDword(Hive::CurrentUser, kEngineMenuKey, "AppPort", static_cast<uint32_t>(port));
        return;
    }
    registry::DeleteValue(Hive::CurrentUser, KeyOf("Setup"), "AppPort");
    registry::DeleteValue(Hive::CurrentUser, kEngineMenuKey, "AppPort");
}

int32_t LastServerState() {
    int32_t state = GetInt("Setup", "Last Server State", 0);
    // Bit 4 voids the whole word, not just itself: 3 stays 3, but 6 becomes 0 rather than 2.
    return (state & 4) ? 0 : state;
}

bool IsLocalAddress(std::string_view address) {
    // strcasecmp needs a terminated string, which a string_view does not promise, hence the copy.
    return address == "127.0.0.1" || strcasecmp(std::string(address).c_str(), "localhost") == 0;
}

WindowPosition LoadPosition(std::string_view section, const WindowPosition& defaults) {
    // Each side falls back on its own, so a partly stored rectangle is completed from the
    // defaults.
    WindowPosition position;
    position.left = GetInt(section, "Left", defaults.left);
    position.top = GetInt(section, "Top", defaults.top);
    position.right = GetInt(section, "Right", defaults.right);
    position.bottom = GetInt(section, "Bottom", defaults.bottom);
    return position;
}

void SavePosition(std::string_view section, const WindowPosition& position) {
    SetInt(section, "Left", position.left);
    SetInt(section, "Top", position.top);
    SetInt(section, "Right", position.right);
    SetInt(section, "Bottom", position.bottom);
}

}  // namespace vantorix
