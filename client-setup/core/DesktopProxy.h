// The desktop's proxy: GNOME's org.gnome.system.proxy through gsettings when its schema is installed,
// and an environment.d file that a systemd user session hands its programs. Read as the proxy text
// of ProxyText.h, so the set-up's steps see one proxy setting whatever the desktop.
#pragma once

#include <string>
#include <vector>

#include "client-setup/core/SetupPlaces.h"

namespace desktop_proxy {

constexpr const char* kEnvironmentFile = "brackenfold-proxy.conf";

struct Settings {
    std::string mode = "none";  // GNOME's: "none", "manual" or "auto"
    std::string proxyText;
    std::string autoConfigUrl;
    std::vector<std::string> noProxy;
};

bool HasGnomeSchema(const CSetupPlaces& places);
// GNOME's values, else this session's environment (http_proxy and the others).
Settings Read(const CSetupPlaces& places);
// GNOME's values set from `settings` (every host and port the text names, the others reset);
// false when gsettings failed.
bool WriteGnome(const CSetupPlaces& places, const Settings& settings);

std::string EnvironmentFilePath(const CSetupPlaces& places);
// The file's text for the proxy text's http, https and ftp parts; empty when the text names none.
std::string EnvironmentFileText(const std::string& proxyText, const std::vector<std::string>& noProxy);

// GNOME's "list-recursively" output of the proxy schemas as Settings.
Settings ParseGnomeListing(const std::string& listing);
// A proxy variable's value ("http://user@host:port/") as host and port; the port 80 when not given.
std::string ProxyFromUrl(const std::string& url);

}  // namespace desktop_proxy
