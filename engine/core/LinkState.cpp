/*
 * Answers whether the machine is online and starts or ends connections through a dialer thread and
 * a satellite control, with a default route found through SNMP as the last test. A satellite
 * control that has been created takes precedence over dialling. If the dialer thread does not
 * start, the dialer is dropped, and the methods treat the null pointer as nothing to dial.
 */
#include "engine/core/LinkState.h"

CLinkState::CLinkState(std::shared_ptr<IDialBackEnd> backEnd, std::shared_ptr<ILinkClock> clock,
                       std::unique_ptr<ISatelliteControl> satellite, std::unique_ptr<CSnmpMibReader> snmp)
    : m_satellite(std::move(satellite)), m_snmp(std::move(snmp)) {
    m_dialer = std::make_unique<CRasDialerThread>(std::move(backEnd), std::move(clock));
    if (!m_dialer->CreateThread()) m_dialer.reset();
}

CLinkState::~CLinkState() {
    if (!m_dialer) return;
    // Waiting on this event keeps the dialer from being destroyed while its thread still runs.
    std::shared_ptr<CEvent> exited = m_dialer->GetExitEvent();
    m_dialer->Stop();
    exited->Lock();
}

void CLinkState::Configure(const DialEntry& entry, int dialTries, int idleSeconds, bool autoDial) {
    m_autoDial = autoDial;
    if (!m_dialer) return;
    // The setting counts the first attempt too, so the default of 3 passes 2.
    m_dialer->SetEntry(entry, dialTries - 1);
    m_dialer->SetIdleLimit(idleSeconds);
}

bool CLinkState::IsConnected(std::string* address) {
    if (address) address->clear();
    // While either of the first two links is up, `address` stays empty even when asked for.
    if (m_dialer && m_dialer->IsConnected()) return true;
    if (m_satellite->GetState() == ISatelliteControl::kConnected) return true;
    std::optional<CSnmpInterfaceInfo> route = m_snmp->GetDefaultRouteInterface(address == nullptr);
    if (route && address) *address = route->addressText;
    return route.has_value();
}

CLinkState::Answer CLinkState::RequestConnection(CRasDialerThread::DialDone done) {
    // With the satellite control the dialer is not used.
    if (m_satellite->IsCreated()) return m_satellite->CheckConnect() == 0 ? Answer::up : Answer::refused;
    // Up here means go ahead, not that a link was tested; `done` is never run.
    if (!m_autoDial.load() || !m_dialer) return Answer::up;
    return m_dialer->RequestDial(std::move(done));
}

bool CLinkState::EnsureConnection() {
    if (m_satellite->IsCreated()) return m_satellite->CheckConnect() == 0;
    if (!m_autoDial.load() || !m_dialer) return true;
    return m_dialer->Dial();
}

void CLinkState::Touch() {
    // Every relayed block comes here: no settings are read.
    if (m_dialer && m_autoDial.load(std::memory_order_relaxed)) m_dialer->Touch();
}

void CLinkState::HangUp(bool all) {
    if (m_dialer) m_dialer->RequestHangUp(all);
    if (m_satellite->IsCreated()) m_satellite->Disconnect();
}

bool CLinkState::RefusesShutDown() {
    return (m_dialer && m_dialer->IsDialing()) || m_satellite->GetState() != 0;
}
