/*
 * Owns the engine's proxy records and carries out what is done to them as a group: loading,
 * first-start defaults, saving, starting, stopping, editing and lookups. m_lock guards the list,
 * while starts, stops and notifications run outside it, usually on a Snapshot of pointers. Saving
 * takes two steps: the image is made under the lock, and the file is written when a CDeferredCalls
 * object declared before the lock goes out of scope. Edits made for configuration programs stop
 * the service first, change the record, save, and then start it again if it stays.
 */
#include "engine/core/Proxies.h"

#include <arpa/inet.h>

#include <algorithm>

#include "engine/core/EngineSettings.h"
#include "engine/rules/IPMaskList.h"
#include "engine/rules/MachineIdentity.h"
#include "engine/services/Access.h"
#include "engine/services/MailServerDiscovery.h"
#include "engine/services/ProxyService.h"
#include "platform/DeferredCalls.h"
#include "platform/Format.h"
#include "shared/records/CopiesUnder.h"
#include "shared/records/DHCPProxy.h"
#include "shared/records/DNSProxy.h"
#include "shared/records/DottedAddress.h"
#include "shared/records/FTPProxy.h"
#include "shared/records/LogEvent.h"
#include "shared/records/POP3Proxy.h"
#include "shared/records/ProxyClasses.h"
#include "shared/records/ProxyStrings.h"
#include "shared/records/RtspProxy.h"
#include "shared/records/SafeSave.h"
#include "shared/records/SocksProxy.h"
#include "shared/records/TCPMapProxy.h"
#include "shared/records/TCPRangeMapProxy.h"
#include "shared/records/TelnetProxy.h"
#include "shared/records/UDPRangeMapProxy.h"
#include "shared/records/WWWProxy.h"

// Serialization creates objects through the default constructor, which leaves m_engine empty;
// methods that use the engine therefore test it first.
IMPLEMENT_SERIAL(CProxies, CDVObject, 1)

namespace {

// Null when the record has no runtime object or one of another type, so callers must test the
// result.
CProxyService* ServiceOf(CProxy& proxy) {
    return dynamic_cast<CProxyService*>(proxy.GetRuntime());
}

// Listens on the same port number it forwards to, for example 25 to 25. When no server is
// discovered the mapping is still made, but disabled, so that a user only has to fill in the host.
std::unique_ptr<CTCPMapProxy> MailMapping(uint32_t nameId, uint32_t descriptionId, int32_t port,
                                          MailServerKind kind) {
    auto mapping = std::make_unique<CTCPMapProxy>();
    mapping->m_name = LoadProxyString(nameId);
    mapping->m_description = LoadProxyString(descriptionId);
    mapping->m_port = mapping->m_remotePort = port;
    mapping->m_remoteHost = DiscoverMailServer(kind);
    mapping->m_enabled = mapping->m_remoteHost.empty() ? 0 : 1;
    return mapping;
}

}  // namespace

CProxies::CProxies(std::string fileName, const Engine& engine)
    : m_file(std::move(fileName)), m_engine(engine) {
    Load();
}

CProxies::~CProxies() {
    // Stopping comes before the lock is taken: it waits for connection threads, and one of those
    // may itself be waiting for m_lock.
    StopAll();
    CSingleLock lock(&m_lock, TRUE);
    m_proxies.clear();
}

void CProxies::Serialize(CArchive& ar) {
    CSingleLock lock(&m_lock, TRUE);
    CDVObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kSchema;
        // The records are written and read only while Load or SaveAfter has m_serializeMembers
        // set; otherwise just the base data and the schema number pass through the archive. Both
        // directions must test the flag alike, or the reader would lose its place.
        if (m_serializeMembers) ar.WriteObjectArray(m_proxies);
        return;
    }
    uint32_t schema;
    ar >> schema;
    if (m_serializeMembers) ar.ReadObjectArray(m_proxies, RUNTIME_CLASS(CProxy));
}

bool CProxies::Load() {
    // Declared before the lock so that it is destroyed after it: the save that CreateDefaults
    // queues is written once the lock is free.
    CDeferredCalls after;
    CSingleLock lock(&m_lock, TRUE);
    m_serializeMembers = true;
    int32_t cause = 0;
    bool loaded = safesave::Load(*this, m_file.GetPath(), &cause);
    m_serializeMembers = false;
    m_failed = cause;
    // A failed load with cause 0 means there was no file to read, and only then are defaults made.
    // With any other cause the method returns false and keeps the cause in m_failed, so a file
    // that could not be read is not replaced by defaults.
    if (!loaded && cause == 0) {
        CreateDefaults(after);
        loaded = true;
    }
    // The first-start switches are cleared only after CreateDefaults has consulted them; clearing
    // them earlier would leave a new installation without services.
    for (const char* flag : {"AutoSetupProxies", "AutoSetupRTSP", "AutoSetupDHCP", "AutoSetupWWW"})
        if (m_engine) m_engine->settings.SetInt(CEngineSettings::kSettingsSection, flag, 0);
    // No service has been started yet, so the run state is reset whatever the records carried.
    for (auto& proxy : m_proxies) {
        proxy->m_running = proxy->m_wasRunning = 0;
        proxy->m_hostAddresses.clear();
    }
    return loaded;
}

bool CProxies::Save() {
    bool saved = false;
    {
        // The inner block matters: at its end the lock is released first, then the deferred write
        // runs and fills in saved, and only then is saved returned.
        CDeferredCalls after;
        CSingleLock lock(&m_lock, TRUE);
        SaveAfter(after, &saved);
    }
    return saved;
}

// The first callback makes the image and the second takes the outcome of the write. Since the
// outcome arrives when after runs, saved must point to something that outlives after.
void CProxies::SaveAfter(CDeferredCalls& after, bool* saved) {
    m_file.SaveAfter(
        after,
        [this](CArchive& ar) {
            m_serializeMembers = true;
            Serialize(ar);
            m_serializeMembers = false;
        },
        [this, saved](bool ok, int32_t cause) {
            m_failed = cause;
            if (saved) *saved = ok;
        });
}

// Each switch adds its own group of services and queues its own save, so a group whose switch is
// off causes neither. Without an engine nothing is made.
void CProxies::CreateDefaults(CDeferredCalls& after) {
    if (!m_engine) return;
    CEngineSettings& settings = m_engine->settings;
    const CMachineIdentity& machine = m_engine->machine;
    if (settings.AutoSetup("AutoSetupProxies")) {
        m_proxies.push_back(
            MailMapping(IDS_SMTP_PROXY_NAME, IDS_SMTP_PROXY_DESCRIPTION, 25, MailServerKind::Outgoing));
        auto pop3 = std::make_unique<CPOP3Proxy>();
        pop3->m_description = LoadProxyString(IDS_POP3_PROXY_DESCRIPTION);
        pop3->m_remoteHost = DiscoverMailServer(MailServerKind::Incoming);
        pop3->m_useDefaultServer = pop3->m_remoteHost.empty() ? 0 : 1;
        m_proxies.push_back(std::move(pop3));
        m_proxies.push_back(
            MailMapping(IDS_NEWS_PROXY_NAME, IDS_NEWS_PROXY_DESCRIPTION, 119, MailServerKind::News));
        m_proxies.push_back(std::make_unique<CFTPProxy>());
        m_proxies.push_back(std::make_unique<CSocksProxy>());
        m_proxies.push_back(std::make_unique<CTelnetProxy>());
        auto dns = std::make_unique<CDNSProxy>();
        // Takes the first DNS server that is not this computer itself, since forwarding to a local
        // address could send queries back to this proxy. With none left, the proxy is added
        // disabled.
        for (const std::string& server : machine.GetDnsServers()) {
            if (machine.IsLocalAddress(server)) continue;
            dns->m_remoteHost = server;
            break;
        }
        dns->m_enabled = dns->m_remoteHost.empty() ? 0 : 1;
        m_proxies.push_back(std::move(dns));
        SaveAfter(after);
    }
    if (settings.AutoSetup("AutoSetupRTSP")) {
        m_proxies.push_back(std::make_unique<CRtspProxy>());
        SaveAfter(after);
    }
    if (settings.AutoSetup("AutoSetupDHCP")) {
        // One DHCP service is made for each local address that is not external, bound to that
        // address. With no addresses at all, a single unbound one is added; with only external
        // ones, none.
        std::vector<std::string> addresses = machine.GetLocalAddresses(false);
        if (addresses.empty()) m_proxies.push_back(std::make_unique<CDHCPProxy>());
        int number = 0;
        for (const std::string& address : addresses) {
            if (machine.IsExternalAddress(address)) continue;
            auto dhcp = std::make_unique<CDHCPProxy>();
            dhcp->m_bindMode = CProxy::kBindOwnAddress;
            dhcp->m_bindAddress = address;
            // The first keeps the default name and later ones get a number: three internal
            // addresses give the plain name, then the name with 1 and with 2. Skipped external
            // addresses do not use up a number.
            if (number > 0) dhcp->m_name = Format("%s %d", dhcp->GetDefaultName().c_str(), number);
            ++number;
            m_proxies.push_back(std::move(dhcp));
        }
        SaveAfter(after);
    }
    if (settings.AutoSetup("AutoSetupWWW")) {
        auto www = std::make_unique<CWWWProxy>();
        // The HTTP service takes over the engine-wide settings for port, address, timeout and
        // upstream proxies, so an existing setup keeps its values in the new record.
        SetupSettings setup = settings.Get<SetupSettings>();
        std::string admin = settings.GetSysAdminText();
        if (!admin.empty()) www->m_sysAdminText = admin;
        www->m_port = setup.port;
        www->m_bindAddress = setup.acceptIp;
        www->m_idleTimeOutOn = setup.useHttpTimeout;
        www->m_idleTimeOut = setup.httpTimeout;
        const char* section = "Proxy";
        www->m_upstreamEnabled = settings.GetInt(section, "EnableProxy", 0);
        www->m_sameUpstreamForAll = settings.GetInt(section, "UseSameProxy", 0);
        www->m_httpUpstreamHost = settings.GetText(section, "ProxyName", "");
        www->m_httpUpstreamPort = settings.GetInt(section, "ProxyPort", 80);
        www->m_secureUpstreamHost = settings.GetText(section, "SecureProxyName", "");
        www->m_secureUpstreamPort = settings.GetInt(section, "SecureProxyPort", 80);
        www->m_ftpUpstreamHost = settings.GetText(section, "FTPProxyName", "");
        www->m_ftpUpstreamPort = settings.GetInt(section, "FTPProxyPort", 80);
        m_proxies.push_back(std::move(www));
        SaveAfter(after);
    }
}

void CProxies::SetNotifier(Notifier notifier) {
    CSingleLock lock(&m_lock, TRUE);
    m_notifier = std::move(notifier);
}

void CProxies::NotifyChanged(const CProxy& proxy) {
    // Called with no lock held: the watchers' sends take the server's lock.
    Notifier notifier;
    {
        CSingleLock lock(&m_lock, TRUE);
        notifier = m_notifier;
    }
    // The copy is called, so a SetNotifier from another thread cannot replace the function while
    // it runs.
    if (notifier) notifier(proxy, GetChangedCode(proxy));
}

void CProxies::LogChanged(CProxy& proxy) {
    if (CProxyService* service = ServiceOf(proxy))
        service->LogEvent(std::string(), 0, kLogModify, std::string());
}

bool CProxies::AddProxy(std::unique_ptr<CProxy> proxy) {
    // The pointer is kept because the move below empties proxy. The result is true even if the
    // service does not start; its m_running tells.
    CProxy* added = proxy.get();
    {
        CSingleLock lock(&m_lock, TRUE);
        m_proxies.push_back(std::move(proxy));
    }
    Save();
    added->Start();
    return true;
}

bool CProxies::UpdateProxy(const CProxy& received, CProxy** changed) {
    CProxy* proxy = FindById(received.GetId());
    if (!proxy) return false;
    // The service is stopped before its record changes, so it does not run on half-assigned
    // settings, and without the lock because Stop waits for its threads. An unknown identity
    // returns earlier and stops nothing.
    proxy->Stop();
    {
        CSingleLock lock(&m_lock, TRUE);
        proxy->Assign(received);
    }
    LogChanged(*proxy);
    Save();
    proxy->Start();
    if (changed) *changed = proxy;
    return true;
}

bool CProxies::RemoveProxy(const CProxy& received, uint32_t& id) {
    CProxy* proxy = FindById(received.GetId());
    if (!proxy) return false;
    proxy->Stop();
    // The event is logged through the record's own service, so this must come before the erase,
    // which deletes the record. The id is copied out first for the same reason.
    LogChanged(*proxy);
    {
        CSingleLock lock(&m_lock, TRUE);
        id = proxy->GetId();
        std::erase_if(m_proxies, [proxy](const auto& p) { return p.get() == proxy; });
    }
    Save();
    return true;
}

// Writes index only on a match. The list keeps ownership of the result, which is valid until that
// record is removed.
CProxy* CProxies::FindById(uint32_t id, int* index) const {
    CSingleLock lock(&m_lock, TRUE);
    for (size_t i = 0; i < m_proxies.size(); ++i) {
        if (m_proxies[i]->GetId() != id) continue;
        if (index) *index = static_cast<int>(i);
        return m_proxies[i].get();
    }
    return nullptr;
}

// Lets callers loop without holding m_lock. The pointers are not owned and end with their records.
std::vector<CProxy*> CProxies::Snapshot() const {
    CSingleLock lock(&m_lock, TRUE);
    std::vector<CProxy*> proxies;
    for (const auto& proxy : m_proxies)
        proxies.push_back(proxy.get());
    return proxies;
}

std::vector<std::string> CProxies::RunOnEach(const std::vector<CProxy*>& proxies, bool stop, bool start) {
    std::vector<std::string> notStarted;
    for (CProxy* proxy : proxies) {
        // The state is compared before and after the whole step, so a restart that goes from
        // running to stopped to running sends no notice, while one that ends stopped does.
        int32_t running = proxy->m_running, enabled = proxy->m_enabled;
        if (stop) proxy->Stop();
        if (start) proxy->Start();
        if (proxy->m_running != running || proxy->m_enabled != enabled) NotifyChanged(*proxy);
        if (start && proxy->m_enabled && !proxy->m_running) notStarted.push_back(proxy->m_name);
    }
    return notStarted;
}

std::vector<std::string> CProxies::StartAll() {
    return RunOnEach(Snapshot(), false, true);
}

void CProxies::StopAll() {
    RunOnEach(Snapshot(), true, false);
}

std::vector<std::string> CProxies::RestartAll() {
    return RunOnEach(Snapshot(), true, true);
}

void CProxies::RestartEngineBoundProxies() {
    std::vector<CProxy*> bound = Snapshot();
    // Filters the snapshot, not the collection. Stopped services are dropped because RunOnEach
    // would otherwise start them.
    std::erase_if(bound,
                  [](CProxy* p) { return p->m_bindMode != CProxy::kBindEngineAddress || !p->m_running; });
    RunOnEach(bound, true, true);
}

void CProxies::OnSchedulerRestart() {
    for (CProxy* proxy : Snapshot())
        proxy->OnSchedulerRestart();
}

void CProxies::OnSchedulerStop() {
    for (CProxy* proxy : Snapshot())
        proxy->OnSchedulerStop();
}

void CProxies::DisconnectConnection(uint32_t connectionId) {
    for (CProxy* proxy : Snapshot())
        proxy->DisconnectConnection(connectionId);
}

void CProxies::AnnounceConnections() {
    for (CProxy* proxy : Snapshot())
        proxy->AnnounceConnections();
}

void CProxies::SendAllToClient(const std::function<void(const CProxy& proxy, uint32_t code)>& send) {
    for (const auto& proxy : CopiesUnder(m_lock, m_proxies)) {
        // Set before send, because the flag is what makes the DHCP record leave its leases out.
        if (auto* dhcp = dynamic_cast<CDHCPProxy*>(proxy.get())) dhcp->m_sendingToClient = 1;
        send(*proxy, GetAddedCode(*proxy));
    }
}

void CProxies::RenameUser(const std::string& oldName, const std::string& newName) {
    Rename(&CUsersAndGroups::RenameUser, oldName, newName);
}

void CProxies::RenameGroup(const std::string& oldName, const std::string& newName) {
    Rename(&CUsersAndGroups::RenameGroup, oldName, newName);
}

void CProxies::Rename(bool (CUsersAndGroups::*rename)(const std::string&, const std::string&),
                      const std::string& oldName, const std::string& newName) {
    std::vector<CProxy*> changed;
    {
        // Changed records are gathered under the lock, then saved once however many there are, and
        // announced after the lock is free. When no selection held the old name, the file is left
        // alone.
        CSingleLock lock(&m_lock, TRUE);
        for (auto& proxy : m_proxies)
            if ((proxy->m_users.*rename)(oldName, newName)) changed.push_back(proxy.get());
    }
    if (changed.empty()) return;
    Save();
    for (CProxy* proxy : changed)
        NotifyChanged(*proxy);
}

// The three outputs are written only when the result is true.
bool CProxies::GetWWWProxyAddress(int32_t& bindMode, std::string& bindAddress, int32_t& port) const {
    CSingleLock lock(&m_lock, TRUE);
    for (const auto& proxy : m_proxies) {
        if (!proxy->IsKindOf(RUNTIME_CLASS(CWWWProxy)) || !proxy->m_running) continue;
        bindMode = proxy->m_bindMode;
        bindAddress = proxy->m_bindAddress;
        port = proxy->m_port;
        return true;
    }
    return false;
}

// Appends to names without clearing it; classes derived from cls count too.
void CProxies::GetNamesOfClass(const CRuntimeClass* cls, std::vector<std::string>& names) const {
    CSingleLock lock(&m_lock, TRUE);
    for (const auto& proxy : m_proxies)
        if (proxy->IsKindOf(cls)) names.push_back(proxy->m_name);
}

bool CProxies::IsServedPort(UINT port) const {
    CSingleLock lock(&m_lock, TRUE);
    return std::any_of(m_proxies.begin(), m_proxies.end(), [port](const auto& proxy) {
        bool range = proxy->IsKindOf(RUNTIME_CLASS(CTCPRangeMapProxy)) ||
                     proxy->IsKindOf(RUNTIME_CLASS(CUDPRangeMapProxy));
        // m_lastPort counts only for range mappings; elsewhere the range is the single port. With
        // 5000 to 5010, port 5010 is served and 5011 is not. Comparing as int64_t keeps a negative
        // m_port from turning into a huge unsigned number.
        int32_t first = proxy->m_port, last = range ? proxy->m_lastPort : first;
        return proxy->m_running && static_cast<int64_t>(port) >= first && static_cast<int64_t>(port) <= last;
    });
}

std::string CProxies::FindDHCPClient(uint32_t address) const {
    for (CProxy* proxy : Snapshot()) {
        auto* dhcp = dynamic_cast<CDHCPProxy*>(proxy);
        if (!dhcp || !dhcp->m_running) continue;
        // LeaseHostName is given the address in network order, hence htonl. A service without a
        // name for it passes the search on to the next.
        std::string name = dhcp->LeaseHostName(htonl(address));
        if (!name.empty()) return name;
    }
    return std::string();
}

// Returns the first match in list order, so the order of the services decides when several would
// do. A client or mask that does not parse gives an empty result.
std::string CProxies::FindDNSServerFor(const std::string& client, const std::string& mask,
                                       const std::string& ownAddress) const {
    uint32_t clientAddress = 0, clientMask = 0;
    if (!ParseDottedAddress(client, clientAddress) || !ParseDottedAddress(mask, clientMask))
        return std::string();
    if (!m_engine) return std::string();
    std::string engineAddress = m_engine->services.GetServiceSettings().acceptIp;
    CSingleLock lock(&m_lock, TRUE);
    for (const auto& proxy : m_proxies) {
        if (!proxy->IsKindOf(RUNTIME_CLASS(CDNSProxy)) || !proxy->m_running) continue;
        // A proxy's own mask list replaces the engine-wide one instead of adding to it. If its
        // switch is on but it has no list, the engine's applies; with neither, every client is
        // admitted.
        auto* own = static_cast<CIPMaskList*>(proxy->m_ownIpMasksOn ? proxy->m_ipMasks.get() : nullptr);
        CIPMaskList* masks = own ? own : m_engine->access.IPMasks();
        if (masks && !masks->IsAllowed(client)) continue;
        std::string listen = proxy->GetListenAddress(engineAddress);
        if (listen.empty()) return ownAddress;
        // One listening on another network's address is not this client's.
        uint32_t listenAddress = 0;
        if (ParseDottedAddress(listen, listenAddress) &&
            (listenAddress & clientMask) == (clientAddress & clientMask))
            return listen;
    }
    return std::string();
}

uint32_t CProxies::GetChangedCode(const CProxy& proxy) {
    const ProxyClass* codes = ProxyClassOf(proxy);
    return codes ? codes->changed : 0;
}

uint32_t CProxies::GetAddedCode(const CProxy& proxy) {
    const ProxyClass* codes = ProxyClassOf(proxy);
    return codes ? codes->added : 0;
}

size_t CProxies::GetCount() const {
    CSingleLock lock(&m_lock, TRUE);
    return m_proxies.size();
}

// fn runs with m_lock held, so it must not start or stop a service: the threads Stop waits for may
// need the lock.
void CProxies::ForEach(const std::function<void(CProxy& proxy)>& fn) const {
    CSingleLock lock(&m_lock, TRUE);
    for (const auto& proxy : m_proxies)
        fn(*proxy);
}
