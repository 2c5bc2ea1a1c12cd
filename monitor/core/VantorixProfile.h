// The monitor program's settings: its per-user profile (HKEY_CURRENT_USER\Software\Quobrel
// Software\Vantorix), read without writing defaults back, and the engine address it connects to.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantorix {

constexpr const char* kProfileKey = "Software\\Quobrel Software\\Vantorix";
// Where the proxy engine on this computer looks for the menu link's port.
constexpr const char* kEngineMenuKey = "Software\\Quobrel Software\\ZRNMonitor\\Setup";
constexpr int32_t kDefaultEnginePort = 962;
constexpr int32_t kDefaultAppPort = 712;

int32_t GetInt(std::string_view section, std::string_view name, int32_t defaultValue);
std::string GetText(std::string_view section, std::string_view name, std::string_view defaultValue);
void SetInt(std::string_view section, std::string_view name, int32_t value);
void SetText(std::string_view section, std::string_view name, std::string_view value);

// Setup "EngineIPAddr" when set; else the configuration program's most recent server; else
// "127.0.0.1".
std::string EngineAddress();
inline int32_t EnginePort() {
    return GetInt("Setup", "Port", kDefaultEnginePort);
}
inline int32_t AppPort() {
    return GetInt("Setup", "AppPort", kDefaultAppPort);
}
// The menu link's port in use, written where this program and the engine read it; 0 deletes it
// from both.
void StoreAppPort(int32_t port);
inline bool PropsByDefault() {
    return GetInt("Setup", "PropsByDefault", 0) != 0;
}
// 0 hides the maker's picture link and cuts the Status dialog's lower part.
inline bool ShowAds() {
    return GetInt("Setup", "ShowAds", 1) != 0;
}

// A window's rectangle as kept in a section of the profile: "Position" for the properties sheet,
// "Position2" for the Status dialog.
struct WindowPosition {
    int32_t left = -1, top = -1, right = -1, bottom = -1;
    // Something was kept: the window goes there (its size stays its own).
    bool IsKept() const { return left != -1 || top != -1 || right != -1 || bottom != -1; }
};
// Members not kept take those of `defaults`.
WindowPosition LoadPosition(std::string_view section, const WindowPosition& defaults = {});
void SavePosition(std::string_view section, const WindowPosition& position);

// "Last Server State", with bit 4 taken as 0.
int32_t LastServerState();

// "127.0.0.1" exactly, or "localhost" in any case.
bool IsLocalAddress(std::string_view address);

}  // namespace vantorix
