/*
 * Carries the set-up from start-up to the OK button through one state object shared with the
 * dialog. Start loads the current settings, then fills the state either as server, choosing an
 * address and ports and writing them to the ini, or as client, reading them from that ini. Ok then
 * checks the dialog's fields, settles port differences with the engine's keys, changes the desktop
 * and Firefox, and finally builds the client disk. Start has to run before Ok, which relies on the
 * ports and preset flags found there.
 */
#include "client-setup/core/BrowserSetup.h"

#include "client-setup/core/BrowserIni.h"
#include "client-setup/core/ClientPrograms.h"
#include "client-setup/core/EngineKeys.h"
#include "client-setup/core/ServerRole.h"
#include "client-setup/core/SetupStrings.h"
#include "platform/Format.h"
#include "platform/link/SnmpMibReader.h"

namespace {

constexpr int kProbedPorts = 20;

// The fifth conversion catches leftovers: four numbers with nothing after them fill four fields, a
// trailing character fills a fifth, and three numbers fill only three, so the last two are
// refused.
bool IsDottedAddress(const std::string& text) {
    unsigned a, b, c, d;
    char end;
    return std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &end) == 4;
}

// Text that does not begin with a number, the empty one included, gives 0.
int ToInt(const std::string& text) {
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

}  // namespace

// The state, places, prompts and dialogs are held by reference and must outlive this object.
CBrowserSetup::CBrowserSetup(CBrowserSetupState& state, const CSetupPlaces& places, CSetupPrompts& prompts,
                             CSetupDialogs& dialogs)
    : m_state(state), m_places(places), m_prompts(prompts), m_dialogs(dialogs) {
    m_state.iniPath = IniPath();
}

std::string CBrowserSetup::IniPath() const {
    return m_places.programFolder + "/" + browser_ini::kFileName;
}

bool CBrowserSetup::Start(CSnmpMibReader& reader) {
    // Comes before the role steps, which overwrite the new host and port fields.
    LoadCurrentSettings(m_state, m_places);
    if (m_state.server)
        SetupServerRole(server_role::LocalAddresses(reader));
    else
        SetupClientRole();
    // Follows the role steps because the monitor is installed with the ieNewHost they set.
    if (!m_state.buildDisk && !m_state.onlyBuildDisk && m_state.installMonitor) InstallMonitor();
    if (!m_state.onlyBuildDisk) return true;
    BuildClientDisk();
    return false;
}

// Takes the list by value because PickServerAddress may cut it down to the picked address, and
// ProbePorts then probes with that one alone.
void CBrowserSetup::SetupServerRole(std::vector<std::string> addresses) {
    m_state.computerName = server_role::HostName();
    m_state.ieNewHost = m_state.nsNewHost = "localhost";
    // The host name is not resolved: Debian maps it to 127.0.1.1. The LAN's first address stands in.
    std::string candidate = addresses.empty() ? std::string() : addresses.front();
    bool autoSetup = engine_keys::GetInt("Settings", "AutoSetupProxies", 1) != 0;
    if (addresses.size() > 1) {
        if (m_state.buildDisk) {
            PickServerAddress(addresses, candidate);
        } else {
            // With several addresses and no disk to build nobody is asked: the ini gets the
            // loopback address and AcceptIP is emptied.
            candidate = "127.0.0.1";
            m_state.acceptIP.clear();
        }
    } else if (m_state.buildDisk && autoSetup &&
               (addresses.empty() || !server_role::IsPrivateAddress(addresses.front()))) {
        // Only a notice; the set-up goes on with the same address.
        m_prompts.Ask(setup_text::kNotPrivate, CSetupPrompts::kOkOnly);
    }
    // Must precede WriteServerIni, which writes the listenPortText and configPort set here.
    ProbePorts(addresses);
    engine_keys::SetText(engine_keys::kHttpSetup, "AcceptIP", m_state.acceptIP);
    WriteServerIni(candidate);
}

// Called only with more than one address, so front() has something to return. The ini's present
// server and a non-empty AcceptIP key become the chooser's starting choices.
void CBrowserSetup::PickServerAddress(std::vector<std::string>& addresses, std::string& candidate) {
    m_state.serverAddress = browser_ini::Read(IniPath()).server;
    bool bind = !engine_keys::GetText(engine_keys::kHttpSetup, "AcceptIP").empty();
    bool autoSetup = engine_keys::GetInt("Settings", "AutoSetupProxies", 1) != 0;
    std::optional<CPickedAddress> picked;
    // Yes to the question about a non-private address opens the chooser again; any other answer
    // keeps that address. The question is not asked when AutoSetupProxies is 0.
    for (;;) {
        picked = m_dialogs.PickAddress(addresses, m_state.serverAddress, bind);
        if (!picked || picked->any || !autoSetup || server_role::IsPrivateAddress(picked->address)) break;
        if (m_prompts.Ask(setup_text::kPickedNotPrivate, CSetupPrompts::kYesNo) != CSetupPrompts::kYes) break;
    }
    // Cancel takes any address, as the engine does by default.
    if (!picked || picked->any) {
        candidate = addresses.front();
        m_state.acceptIP.clear();
        return;
    }
    addresses = {picked->address};
    candidate = m_state.ieNewHost = m_state.nsNewHost = picked->address;
    m_state.acceptIP = picked->bind ? picked->address : std::string();
}

// A key that is absent reads as -1 and means a port must be probed for; a port already set is kept
// unprobed and marked as preset.
void CBrowserSetup::ProbePorts(const std::vector<std::string>& addresses) {
    int httpPort = engine_keys::GetInt(engine_keys::kHttpSetup, "Port", -1);
    m_state.httpPortPreset = httpPort >= 0;
    if (!m_state.httpPortPreset) {
        httpPort = server_role::ProbePort(m_state.ieNewPort, kProbedPorts, addresses);
        // Stored at once, because Ok reads this key again to compare it with the dialog's ports.
        engine_keys::SetInt(engine_keys::kHttpSetup, "Port", httpPort);
    }
    m_state.ieNewPort = m_state.nsNewPort = httpPort;
    m_state.listenPortText = std::to_string(httpPort);

    m_state.configPort = engine_keys::GetInt(engine_keys::kConfigSetup, "Port", -1);
    m_state.configPortPreset = m_state.configPort >= 0;
    if (!m_state.configPortPreset) {
        m_state.configPort =
            server_role::ProbePort(engine_keys::kStandardConfigPort, kProbedPorts, addresses);
        engine_keys::SetInt(engine_keys::kConfigSetup, "Port", m_state.configPort);
    }
    if (m_state.configPort < 0) m_state.configPort = engine_keys::kStandardConfigPort;
}

// Without an ini the host stays empty and the port becomes 0.
void CBrowserSetup::SetupClientRole() {
    browser_ini::Values ini = browser_ini::Read(IniPath());
    m_state.computerName = m_state.serverAddress = ini.server;
    m_state.ieNewHost = m_state.nsNewHost = ini.server;
    m_state.ieNewPort = m_state.nsNewPort = ToInt(ini.listenPort);
    m_state.listenPortText = ini.listenPort;
    m_state.configPortText = ini.configPort;
}

// Without an address only the two ports are written and the Server line stays. "localhost" is
// never written as Server, since on a client's machine it would mean the client itself.
void CBrowserSetup::WriteServerIni(const std::optional<std::string>& address) {
    m_state.configPortText = std::to_string(m_state.configPort);
    std::string path = IniPath();
    if (address && !address->empty() && (IsDottedAddress(*address) || !EqualsNoCase(*address, "localhost"))) {
        browser_ini::Write(path, "Server", *address);
        if (m_state.serverAddress.empty()) m_state.serverAddress = *address;
    }
    browser_ini::Write(path, "ListenPort", m_state.listenPortText);
    browser_ini::Write(path, "ConfigPort", m_state.configPortText);
}

// httpPort is also a result. With the engine on 8080 and 3128 in the dialog, Yes stores 3128 in
// the key and in httpPort, so the later Firefox call does not ask again for the same port. No goes
// on with the key unchanged, Cancel returns false. A port of 0 or less leaves nothing to compare.
bool CBrowserSetup::AgreePort(int& httpPort, int newPort, bool rewriteIni) {
    if (httpPort <= 0 || httpPort == newPort) return true;
    auto answer =
        m_prompts.Ask(Format(setup_text::kPortMismatch, httpPort, newPort), CSetupPrompts::kYesNoCancel);
    if (answer == CSetupPrompts::kCancel) return false;
    if (answer == CSetupPrompts::kYes) {
        engine_keys::SetInt(engine_keys::kHttpSetup, "Port", newPort);
        m_state.listenPortText = std::to_string(newPort);
        httpPort = newPort;
        if (rewriteIni) WriteServerIni(std::nullopt);
    }
    return true;
}

bool CBrowserSetup::Ok(const std::function<void()>& hide) {
    int httpPort = engine_keys::GetInt(engine_keys::kHttpSetup, "Port", -1);
    int upstream = engine_keys::GetInt("Proxy", "EnableProxy", -1);
    // The hosts and ports need to agree only when both the desktop and Firefox are to be changed.
    if (m_state.ieChange && m_state.nsChange) {
        if (!EqualsNoCase(m_state.ieNewHost, m_state.nsNewHost)) {
            m_prompts.Ask(setup_text::kHostsDiffer, CSetupPrompts::kOkOnly);
            return false;
        }
        if (m_state.ieNewPort != m_state.nsNewPort) {
            m_prompts.Ask(setup_text::kPortsDiffer, CSetupPrompts::kOkOnly);
            return false;
        }
    }
    // Negative means EnableProxy was never set. If it is still unset after the server's question,
    // 0 is stored, so the next run skips this step.
    if (upstream < 0) {
        if (m_state.server && !TakeUpstreamProxy(m_state, m_prompts)) return false;
        if (engine_keys::GetInt("Proxy", "EnableProxy", -1) < 0)
            engine_keys::SetInt("Proxy", "EnableProxy", 0);
    }
    if (m_state.ieChange) {
        if (!AgreePort(httpPort, m_state.ieNewPort, false)) return false;
        // Follows AgreePort, whose Yes changes the listenPortText written here; that is why the
        // call passes false for rewriteIni.
        WriteServerIni(m_state.ieNewHost);
        ConfigureDesktopProxy(m_state, m_places);
    }
    if (m_state.nsChange) {
        if (!AgreePort(httpPort, m_state.nsNewPort, true)) return false;
        ConfigureFirefox(m_state, m_places, m_prompts);
    }
    // Tells the user only of a port that was not preset and differs from the standard one.
    if (!m_state.configPortPreset && m_state.configPort != engine_keys::kStandardConfigPort) {
        m_prompts.Ask(Format(setup_text::kConfigPortMoved, m_state.configPort), CSetupPrompts::kOkOnly);
        if (m_state.server) engine_keys::SetInt(engine_keys::kConfigSetup, "Port", m_state.configPort);
    }
    // Hidden first because building the disk opens dialogs of its own. Its outcome does not change
    // the result of Ok.
    hide();
    BuildClientDisk();
    if (m_state.buildDisk || m_state.installMonitor) ConfigureOtherPrograms(m_state, m_places, m_prompts);
    return true;
}
