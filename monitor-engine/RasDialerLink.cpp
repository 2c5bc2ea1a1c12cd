/*
 * Forwards the engine's dial-up requests to a dialer thread object and picks its dial commands
 * from two registry sections. The constructor configures and starts the thread, and the other
 * methods reach it through m_thread. That pointer is null after a failed start or after Stop;
 * calls then do nothing or return false or an empty result.
 */
#include "monitor-engine/RasDialerLink.h"

#include "monitor-engine/MonitorSettings.h"
#include "platform/Registry.h"
#include "platform/link/CommandDialBackEnd.h"

namespace {
constexpr const char* kProxyDialOnDemandKey =
    ".DEFAULT\\Software\\Quobrel Software\\Brackenfold\\DialOnDemand";
}

DialCommands ReadMonitorDialCommands() {
    std::string own = std::string(CMonitorSettings::kKey) + "DialOnDemand";
    return DialCommands::Read([&](const char* name) {
        // The fallback works name by name. A value that exists but is empty counts as found and
        // hides the proxy engine's.
        std::optional<std::string> value = registry::GetString(Hive::Users, own, name);
        if (!value) value = registry::GetString(Hive::Users, kProxyDialOnDemandKey, name);
        return value.value_or("");
    });
}

// The back end is shared with the thread, so HasLibrary can still answer once m_thread is gone.
CRasDialerLink::CRasDialerLink(std::shared_ptr<IDialBackEnd> backEnd, std::shared_ptr<ILinkClock> clock)
    : m_backEnd(backEnd), m_thread(std::make_unique<CRasDialerThread>(backEnd, std::move(clock))) {
    m_thread->SetIdleLimit(0);
    m_thread->SetHangUpCancelsDial(true);
    // Created last, so the thread starts with both settings above in place.
    if (!m_thread->CreateThread()) m_thread.reset();
}

bool CRasDialerLink::IsConnected() {
    return m_thread && (m_thread->IsConnected() || m_thread->IsAnyConnected());
}

std::string CRasDialerLink::GetConnectionName() {
    return m_thread ? m_thread->GetConnectionName() : std::string();
}

std::vector<std::string> CRasDialerLink::GetEntryNames() {
    return m_thread ? m_thread->GetEntryNames() : std::vector<std::string>();
}

void CRasDialerLink::SetEntry(const CDodEntry& entry, int32_t redials) {
    if (!m_thread) return;
    m_thread->SetEntry(DialEntry{entry.m_entryName, entry.m_userName, entry.m_password, entry.m_domain,
                                 entry.m_callbackNumber},
                       redials);
}

void CRasDialerLink::SetHangUpOnExit(bool hangUp) {
    if (m_thread) m_thread->SetHangUpOnExit(hangUp);
}

std::string CRasDialerLink::GetErrorText() {
    return m_thread ? m_thread->LastError() : std::string();
}

void CRasDialerLink::SetErrorText(const std::string& text) {
    if (m_thread) m_thread->SetLastError(text);
}

void CRasDialerLink::SetNotice(Notice notice) {
    if (m_thread) m_thread->SetNotice(std::move(notice));
}

void CRasDialerLink::Dial() {
    if (m_thread) m_thread->RequestDial([](bool) {});
}

void CRasDialerLink::HangUp() {
    // Forced: with no link of our own, whatever listed entry is up.
    if (m_thread) m_thread->RequestHangUp(true);
}

void CRasDialerLink::Stop() {
    if (!m_thread) return;
    // The exit event is held separately, then waited on after the stop request, so the thread
    // object is destroyed only once the event has been signalled. A second call, such as the
    // destructor's after an explicit Stop, returns at the null check.
    std::shared_ptr<CEvent> exited = m_thread->GetExitEvent();
    m_thread->Stop();
    exited->Lock();
    m_thread.reset();
}
