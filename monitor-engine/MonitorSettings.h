// The monitor engine's settings in the registry: section "Setup" (ports, switches carried to the
// monitor programs) and "DialOnDemand" (what the dialer dials), below the engine's key. A value
// that is missing is written with its default when read. Values are also read and written by name
// for the monitor programs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shared/records/DodEntry.h"
#include "shared/records/RegistrySection.h"

class CMonitorSettings {
  public:
    static constexpr const char* kKey = ".DEFAULT\\Software\\Quobrel Software\\Vantorix Engine\\";
    static constexpr const char* kPasswordKey = "MaplecrestOtters";
    static constexpr int32_t kDefaultPort = 962;

    enum class Section { kSetup, kDialOnDemand };

    // The dial-on-demand values as the engine keeps them in memory; the password in plain.
    struct DialOnDemand {
        int32_t autoDial = 0;
        int32_t dialTries = 3;
        int32_t idleDisconnect = 300;
        int32_t dialSchedulerOnly = 0;
        std::string name;
        std::string userId;
        std::string password;
        std::string domain;
        std::string callbackNumber;
        CDodEntry Entry() const { return CDodEntry(name, userId, password, domain, callbackNumber); }
    };

    CMonitorSettings();

    const CRegistrySection& Setup() const { return m_setup; }
    const CRegistrySection& DialOnDemandSection() const { return m_dialOnDemand; }

    int32_t GetPort() const { return m_setup.GetInt("Port", kDefaultPort); }
    std::string GetIpAddr() const { return m_setup.GetText("IpAddr", ""); }
    // The switches default to on.
    bool GetSwitch(std::string_view name) const { return m_setup.GetInt(name, 1) != 0; }

    // Reads every dial-on-demand value except the entry's name (which the caller's rule chooses).
    DialOnDemand LoadDialOnDemand() const;
    bool SetDialText(std::string_view name, std::string_view value) const;

    // By name, as monitor programs ask: "<t><key>" with the type digit t ('1' an integer, read with
    // default 0; else a text, default empty). Empty when the argument names no key.
    std::optional<std::pair<std::string, std::string>> GetByName(Section section,
                                                                 std::string_view argument) const;
    // "<key> <t><value>": '1' writes an integer (atoi), any other digit a text. The password is
    // kept scrambled whichever way it is written. The key written, or empty when the argument has none
    // or the registry did not store the value; then `*failure` (when given) says which and why.
    std::string SetByName(Section section, std::string_view argument, std::string* failure = nullptr) const;

  private:
    const CRegistrySection& Of(Section section) const {
        return section == Section::kSetup ? m_setup : m_dialOnDemand;
    }

    CRegistrySection m_setup;
    CRegistrySection m_dialOnDemand;
};

// Whether two value names are the same (the registry ignores their case).
bool SameName(std::string_view a, std::string_view b);
