// What the configuration program knows of itself for its whole run: where it runs from, the
// computer's own name, the password typed for the next login and its command-line switches.
#pragma once

#include <string>

#include "admin/core/CommandLine.h"
#include "ui/core/HelpSeam.h"

class CTrevalloApp {
  public:
    // `modulePath`: the program file; `commandLine`: its arguments joined by blanks.
    CTrevalloApp(const std::string& modulePath, const std::string& commandLine);

    const std::string& ModuleFolder() const { return m_moduleFolder; }
    const std::string& ExecutableName() const { return m_executableName; }
    // The computer's whole host name and its dotted address (empty when it does not resolve).
    const std::string& DefaultServerName() const { return m_defaultServerName; }
    const std::string& DefaultServerAddress() const { return m_defaultServerAddress; }
    const CTrevalloSwitches& Switches() const { return m_switches; }

    // The password typed in the login dialog: in memory only, read by the next login.
    const std::string& TypedPassword() const { return m_typedPassword; }
    void SetTypedPassword(std::string password) { m_typedPassword = std::move(password); }

    // Where help requests go.
    CHelpSeam& Help() { return m_help; }
    const CHelpSeam& Help() const { return m_help; }

    // The computer's host name, however long.
    static std::string LocalHostName();
    // "%d.%d.%d.%d" of a name's first IPv4 address; a dotted address stays; empty when unresolved.
    static std::string FormatHostAddress(const std::string& name);

  private:
    std::string m_moduleFolder;
    std::string m_executableName;
    std::string m_defaultServerName;
    std::string m_defaultServerAddress;
    CTrevalloSwitches m_switches;
    std::string m_typedPassword;
    CHelpSeam m_help;
};
