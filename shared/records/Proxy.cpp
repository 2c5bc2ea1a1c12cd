/*
 * Holds the settings of a proxy service and passes its running on to a runtime object. Serialize
 * writes the newest image and reads older ones as well, testing the schema before each later
 * field; Assign copies a service by way of its image. The runtime comes from an engine hook on
 * first need: Start creates it, while Stop and the notifications reach only one that exists. Where
 * the hook is not set, Start returns FALSE.
 */
#include "shared/records/Proxy.h"

#include "shared/records/DottedAddress.h"

IMPLEMENT_SERIAL(CProxy, CDVObject, 1)

namespace {

// The event switch of each logged code; -1 for codes the services do not log.
int EventSwitchOf(int32_t code) {
    switch (code) {
        case 2:
            return 0;
        case 3:
            return 1;
        case 4:
            return 2;
        case 5:
            return 3;
        case 6:
            return 4;
        case 7:
            return 5;
        case 8:
        case 9:
            return 6;
        case 24:
        case 25:
            return 7;
        case 26:
            return 8;
        case 22:
            return 9;
        case 23:
            return 10;
        default:
            return -1;
    }
}

}  // namespace

CProxy::CProxy() = default;

CProxy::~CProxy() {
    // The runtime was made with a reference to this service, so it is stopped while the base
    // settings still exist; a derived class's members are already gone here.
    Stop();
}

CProxy& CProxy::Assign(const CProxy& source) {
    CopyFrom(source);
    return *this;
}

void CProxy::RefreshHostAddresses() {
    if (auto source = GetProxyEngineHooks().hostAddresses) m_hostAddresses = source();
}

void CProxy::Serialize(CArchive& ar) {
    CDVObject::Serialize(ar);
    if (ar.IsStoring()) {
        RefreshHostAddresses();
        ar << kSchema << m_name << m_description << m_port << m_enabled << m_bindAddress << m_running
           << m_bindMode;
        ar.WriteStringArray(m_hostAddresses);
        ar << m_idleTimeOutOn << m_idleTimeOut << m_ownIpMasksOn;
        SerializeIpMaskList(m_ipMasks.get(), ar);
        ar << m_usesInternetLink << m_logEvents;
        for (int32_t on : m_eventSwitches)
            ar << on;
        ar << m_lastPort << m_sslToServers << m_sslToClients << m_siteRules;
        m_users.Serialize(ar);
        return;
    }
    uint32_t schema;
    ar >> schema >> m_name >> m_description >> m_port >> m_enabled >> m_bindAddress >> m_running >>
        m_bindMode;
    ar.ReadStringArray(m_hostAddresses);
    // The stored list has to be read to get past it; the hook's addresses then replace it. Without
    // the hook the stored ones stay.
    RefreshHostAddresses();
    // From here on a field missing from an older image keeps the value the object had, except the
    // link switch, which is set to 1.
    if (schema > 1) ar >> m_idleTimeOutOn >> m_idleTimeOut;
    if (schema > 2) {
        ar >> m_ownIpMasksOn;
        SerializeIpMaskList(m_ipMasks.get(), ar);
    }
    if (schema > 3)
        ar >> m_usesInternetLink;
    else
        m_usesInternetLink = 1;
    if (schema > 4) {
        ar >> m_logEvents;
        // Schema 5 holds nine switches (1 and 6 are skipped), schemas 6 to 10 hold ten, and schema
        // 11 all eleven. Reading one too many would shift every later field.
        for (size_t i = 0; i < kEventSwitches; ++i) {
            // The switches of event 3 and of events 8 and 9 came with later schemas.
            if ((i == 1 && schema <= 10) || (i == 6 && schema <= 5)) continue;
            ar >> m_eventSwitches[i];
        }
    }
    if (schema > 7) ar >> m_lastPort;
    if (schema > 8) ar >> m_sslToServers >> m_sslToClients;
    if (schema > 9) ar >> m_siteRules;
    // The users are present from schema 7 on but lie last in the image, so they are read after the
    // fields of schemas 8 to 10.
    if (schema > 6) m_users.Serialize(ar);
}

bool CProxy::IsValid() const {
    return IsPortNumber(m_port) && (m_lastPort == 0 || IsPortNumber(m_lastPort)) &&
           (m_bindAddress.empty() || IsAddressText(m_bindAddress)) && m_idleTimeOut >= 0;
}

CProxyRuntime* CProxy::GetRuntime() {
    if (!m_runtime) {
        if (auto make = GetProxyEngineHooks().makeRuntime) m_runtime = make(*this);
    }
    return m_runtime.get();
}

BOOL CProxy::Start() {
    CProxyRuntime* runtime = GetRuntime();
    return runtime ? runtime->Start() : FALSE;
}

BOOL CProxy::Stop() {
    // Only a service that has a runtime can have run.
    return m_runtime ? m_runtime->Stop() : FALSE;
}

void CProxy::OnSchedulerRestart() {
    if (m_runtime) m_runtime->OnSchedulerRestart();
}

void CProxy::OnSchedulerStop() {
    if (m_runtime) m_runtime->OnSchedulerStop();
}

void CProxy::DisconnectConnection(uint32_t connectionId) {
    if (m_runtime) m_runtime->DisconnectConnection(connectionId);
}

void CProxy::AnnounceConnections() {
    if (m_runtime) m_runtime->AnnounceConnections();
}

BOOL CProxy::IsEventLogged(int32_t code) const {
    if (!m_logEvents) return FALSE;
    int index = EventSwitchOf(code);
    // The sign is tested first, so the -1 of an unknown code is not used as an index.
    return index >= 0 && m_eventSwitches[static_cast<size_t>(index)] ? TRUE : FALSE;
}

std::string CProxy::GetListenAddress(const std::string& engineAddress) const {
    if (m_bindMode == kBindEngineAddress) return engineAddress;
    if (m_bindMode == kBindOwnAddress) return m_bindAddress;
    return std::string();
}
