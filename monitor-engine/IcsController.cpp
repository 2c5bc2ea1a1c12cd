/*
 * Switches Internet sharing on and off through a runner and keeps its settings as text values
 * under one registry key of the local machine. SetConfiguration checks and stores the adapters,
 * then hands over to Enable or Disable, which read what they need back from the key. The runner's
 * interface list decides which adapter names count, so a stored name that is no longer listed is
 * reported as empty by GetConfiguration and refused by Enable.
 */
#include "monitor-engine/IcsController.h"

#include <cstdlib>

#include "platform/Registry.h"

CIcsController::CIcsController(std::unique_ptr<ISharingRunner> runner, Log log)
    : m_runner(std::move(runner)), m_log(std::move(log)) {
    m_showTrayIcon = ReadInt("ShowTrayIcon", 1) != 0;
    m_enabled = ReadInt("Enabled", 0) != 0;
    // Asked once: the answer holds for the controller's lifetime, and while it is false neither
    // Enable nor Disable touches the system.
    m_usable = m_runner->IsUsable();
}

std::optional<std::string> CIcsController::Read(const char* name) const {
    return registry::GetString(Hive::LocalMachine, kKey, name);
}

// Only a missing value gives the default; text without a leading number, such as "yes", reads as
// 0.
int CIcsController::ReadInt(const char* name, int defaultValue) const {
    std::optional<std::string> text = Read(name);
    return text ? std::atoi(text->c_str()) : defaultValue;
}

void CIcsController::Write(const char* name, const std::string& value) const {
    registry::SetString(Hive::LocalMachine, kKey, name, value);
}

std::string CIcsController::ListedAdapter(const std::string& name) {
    for (const SharingInterface& each : m_runner->ListInterfaces())
        if (each.name == name) return name;
    return {};
}

// The verdict is whether reason is still empty, so callers must pass it in empty. The first
// failing check sets the text, and an empty name fails as unlisted.
bool CIcsController::AdaptersUsable(const std::string& external, const std::string& internal,
                                    std::string& reason) {
    if (!IsInterfaceName(external) || ListedAdapter(external).empty())
        reason = "the Internet adapter \"" + external + "\" is no interface here";
    else if (ListedAdapter(internal).empty())
        reason = "the home adapter \"" + internal + "\" is no interface here";
    else if (external == internal)
        reason = "the Internet and home adapters are the same interface";
    return reason.empty();
}

uint32_t CIcsController::Refuse(const std::string& what, const std::string& reason) {
    if (m_log) m_log("Internet sharing was not " + what + ": " + reason + ".");
    return kRefused;
}

// Without a usable runner the adapters are still filled in, but the words keep their defaults.
uint32_t CIcsController::GetConfiguration(IcsBlock& block) {
    block = IcsBlock();
    uint32_t result = kNotUsable;
    if (m_usable) {
        result = kConfigOk;
        block.words[0] = m_enabled;
        block.words[1] = m_showTrayIcon;
    }
    m_showTrayIcon = ReadInt("ShowTrayIcon", 1) != 0;
    block.externalAdapter = ListedAdapter(Read("ExternalAdapter").value_or(""));
    block.internalAdapter = ListedAdapter(Read("InternalAdapter").value_or(""));
    return result;
}

// A refusal comes before the first write, so the stored settings stay as they were. Without a
// usable runner the settings are stored all the same and kNotUsable is returned.
uint32_t CIcsController::SetConfiguration(const IcsBlock& block) {
    std::string external = ListedAdapter(block.externalAdapter);
    std::string internal = ListedAdapter(block.internalAdapter);
    std::string reason;
    // Switching on with adapters that name no interfaces would masquerade the wrong traffic.
    if (m_usable && block.words[0] && !AdaptersUsable(block.externalAdapter, block.internalAdapter, reason))
        return Refuse("switched on", reason);
    // The adapters first: Enable reads them.
    Write("ShowTrayIcon", block.words[1] ? "1" : "0");
    for (const char* name : {"ExternalAdapter", "ExternalAdapterReg"})
        Write(name, external);
    for (const char* name : {"InternalAdapter", "InternalAdapterReg"})
        Write(name, internal);
    if (!m_usable) return kNotUsable;
    m_showTrayIcon = block.words[1] != 0;
    return block.words[0] ? Enable() : Disable();
}

uint32_t CIcsController::Enable() {
    if (!m_usable) return kNotUsable;
    std::string external = Read("ExternalAdapter").value_or("");
    std::string internal = Read("InternalAdapter").value_or("");
    std::string reason;
    if (!AdaptersUsable(external, internal, reason)) return Refuse("switched on", reason);
    // Read before anything changes, since the earlier state decides whether Disable may switch
    // forwarding off.
    std::optional<bool> forwarding = m_runner->ReadForwarding();
    if (!forwarding) return Refuse("switched on", "IPv4 forwarding cannot be read");
    if (!m_runner->LoadTable(external, reason)) return Refuse("switched on", reason);
    // If forwarding was already on, no mark is written and Disable leaves it on. A second Enable
    // also skips this block, so the "0" from the first one survives.
    if (!*forwarding) {
        if (!m_runner->WriteForwarding(true)) {
            std::string ignored;
            m_runner->DeleteTable(ignored);
            return Refuse("switched on", "IPv4 forwarding cannot be switched on");
        }
        // Kept in the key: a Disable in another process restores it too.
        Write(kForwardingBefore, "0");
    }
    m_enabled = true;
    Write("Enabled", "1");
    return kConfigOk;
}

uint32_t CIcsController::Disable() {
    if (!m_usable) return kNotUsable;
    std::string reason;
    // On failure forwarding, its mark and "Enabled" stay untouched, so the call can be repeated.
    if (!m_runner->DeleteTable(reason)) return Refuse("switched off", reason);
    if (Read(kForwardingBefore) == "0") {
        m_runner->WriteForwarding(false);
        registry::DeleteValue(Hive::LocalMachine, kKey, kForwardingBefore);
    }
    m_enabled = false;
    if (registry::KeyExists(Hive::LocalMachine, kKey)) Write("Enabled", "0");
    return kConfigOk;
}

uint32_t CIcsController::GetStatistics(IcsStatsBlock& block) {
    block = IcsStatsBlock();
    if (!m_usable) return kNotUsable;
    // The name as stored, not checked against the interface list.
    block.text = Read("ExternalAdapter").value_or("");
    return 0;
}

std::vector<std::string> CIcsController::GetAdapterDescriptions() {
    std::vector<std::string> names;
    for (const SharingInterface& each : m_runner->ListInterfaces())
        names.push_back(each.name);
    return names;
}

std::vector<std::string> CIcsController::GetOtherAdapterDescriptions() {
    std::vector<std::string> names;
    for (const SharingInterface& each : m_runner->ListInterfaces())
        if (!each.pointToPoint) names.push_back(each.name);
    return names;
}
