/*
 * Reads and writes the engine's two registry sections, either as typed values for the engine or by
 * name for monitor programs. The by-name calls carry a type digit that picks integer or text.
 * Password writes go through SetDialText whichever way they arrive, so that LoadDialOnDemand can
 * read them back.
 */
#include "monitor-engine/MonitorSettings.h"

#include <strings.h>
#include <cstdlib>

CMonitorSettings::CMonitorSettings()
    : m_setup(Hive::Users, std::string(kKey) + "Setup"),
      m_dialOnDemand(Hive::Users, std::string(kKey) + "DialOnDemand") {}

bool SameName(std::string_view a, std::string_view b) {
    // Sizes are compared first: strncasecmp alone would match "Port" with the start of "Ports",
    // and a string_view need not end in NUL.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

CMonitorSettings::DialOnDemand CMonitorSettings::LoadDialOnDemand() const {
    DialOnDemand values;
    values.autoDial = m_dialOnDemand.GetInt("AutoDial", 0);
    values.dialTries = m_dialOnDemand.GetInt("DialTries", 3);
    values.idleDisconnect = m_dialOnDemand.GetInt("IdleDisconnect", 300);
    values.dialSchedulerOnly = m_dialOnDemand.GetInt("DialSchedulerOnly", 0);
    values.userId = m_dialOnDemand.GetText("UserID", "");
    values.password = m_dialOnDemand.GetPassword("Password", kPasswordKey);
    values.domain = m_dialOnDemand.GetText("Domain", "");
    values.callbackNumber = m_dialOnDemand.GetText("CallbackNumber", "");
    return values;
}

bool CMonitorSettings::SetDialText(std::string_view name, std::string_view value) const {
    if (SameName(name, "Password")) return m_dialOnDemand.SetPassword(name, kPasswordKey, value);
    return m_dialOnDemand.SetText(name, value);
}

std::optional<std::pair<std::string, std::string>> CMonitorSettings::GetByName(
    Section section, std::string_view argument) const {
    // A type digit and at least one character of key are required. "1Port" asks for Port as an
    // integer and returns it as decimal text.
    if (argument.size() < 2) return std::nullopt;
    std::string key(argument.substr(1));
    const CRegistrySection& values = Of(section);
    if (argument[0] == '1') return std::make_pair(key, std::to_string(values.GetInt(key, 0)));
    return std::make_pair(key, values.GetText(key, ""));
}

std::string CMonitorSettings::SetByName(Section section, std::string_view argument,
                                        std::string* failure) const {
    size_t blank = argument.find(' ');
    // "Port 1962" splits into key "Port", type '1' and value "962". The value may be empty:
    // "Domain 0" stores an empty text.
    if (blank == 0 || blank == std::string_view::npos || blank + 1 >= argument.size()) return {};
    std::string key(argument.substr(0, blank));
    char type = argument[blank + 1];
    std::string value(argument.substr(blank + 2));
    const CRegistrySection& values = Of(section);
    bool stored;
    if (section == Section::kDialOnDemand && SameName(key, "Password")) {
        // Read back scrambled by every reader: a plain one would come back as garbage.
        stored = SetDialText(key, value);
    } else if (type == '1') {
        // Text that does not start with a number is stored as 0, since atoi reports no error.
        stored = values.SetInt(key, std::atoi(value.c_str()));
    } else {
        stored = values.SetText(key, value);
    }
    if (stored) return key;
    if (failure) {
        const char* name = section == Section::kSetup ? "Setup" : "DialOnDemand";
        *failure = "Could not store the setting \"" + std::string(name) + "\\" + key + "\"";
        if (std::string reason = registry::LastError(); !reason.empty()) *failure += ": " + reason;
    }
    return {};
}
