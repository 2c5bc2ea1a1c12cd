// The set-up program's steps between its dialogs: the server or client role at start-up, the OK
// button's order of questions and changes, installing the monitor program and building the client
// disk. The dialogs come through CSetupPrompts and CSetupDialogs, so every step runs in tests.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client-setup/core/BrowserSetupState.h"
#include "client-setup/core/SetupDialogs.h"
#include "client-setup/core/SetupPlaces.h"
#include "client-setup/core/SetupPrompts.h"

class CSnmpMibReader;

class CBrowserSetup {
  public:
    CBrowserSetup(CBrowserSetupState& state, const CSetupPlaces& places, CSetupPrompts& prompts,
                  CSetupDialogs& dialogs);

    // The current settings, the role's addresses, ports and ini, the monitor; false when the
    // program ends here without its dialog (it only built the disk).
    bool Start(CSnmpMibReader& reader);
    // OK with the dialog's fields taken: false keeps the dialog open. `hide` hides it before the disk.
    bool Ok(const std::function<void()>& hide);

    void SetupServerRole(std::vector<std::string> addresses);
    void SetupClientRole();
    void InstallMonitor();
    void BuildClientDisk();

    std::string IniPath() const;

  private:
    void PickServerAddress(std::vector<std::string>& addresses, std::string& candidate);
    void ProbePorts(const std::vector<std::string>& addresses);
    void WriteServerIni(const std::optional<std::string>& address);
    // The port question; false for Cancel.
    bool AgreePort(int& httpPort, int newPort, bool rewriteIni);
    // The files of `names` from the program folder ("BFClientSetup" is this program); nullopt after
    // naming a missing one.
    std::optional<CCopyPlan> PlanCopy(const std::vector<std::string>& names, const std::string& destination);
    bool CopyWithProgress(const CCopyPlan& plan);
    bool EnoughSpace(const CCopyPlan& plan);

    CBrowserSetupState& m_state;
    const CSetupPlaces& m_places;
    CSetupPrompts& m_prompts;
    CSetupDialogs& m_dialogs;
};
