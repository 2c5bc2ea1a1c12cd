/*
 * Keeps one engine's proxy services with its host addresses and DNS servers, and runs the dialogs
 * that add or change a service. Refresh asks the engine for the lists, and OnMessage sorts the
 * replies into the two address lists or the record list. A new service comes from NewProxy and
 * goes through AddProxy, which prepares it and hands it to EditProxy; that loops until the name is
 * free, then SendProxy sends it. Names are compared without case throughout.
 */
#include "admin/core/ServersItem.h"

#include <strings.h>

#include "admin/core/ItemTypes.h"
#include "admin/core/ServerConnection.h"
#include "platform/Format.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/DHCPProxy.h"
#include "shared/records/DNSProxy.h"
#include "shared/records/Proxy.h"
#include "shared/records/ProxyClasses.h"

namespace {

const CItemResources kServers{
    CDVMachineItem::kFlag800 | item_type::kServers, "Servers", 5024,
    "Allows you to define which servers you want to use and how you would like to use them.",
    CFG_LIST_PROXIES};

// Returns a reference, so the empty fallback is static and outlives the call. A record that is not
// a CProxy counts as having an empty name.
const std::string& ProxyName(const CDVObject& record) {
    static const std::string none;
    auto* proxy = dynamic_cast<const CProxy*>(&record);
    return proxy ? proxy->m_name : none;
}

}  // namespace

CDVServers::CDVServers(CServerConnection* connection) : CDVMachineItem(connection, kServers) {}

void CDVServers::Refresh() {
    // Leaves before the lists are cleared, so addresses already received survive a refresh that
    // asks for nothing. When it does ask, they must be emptied first, because OnMessage only
    // appends and a second round would double them.
    if (!RequestCode()) return;
    m_hostAddresses.clear();
    m_dnsServers.clear();
    SendCode(CFG_LIST_LOCAL_ADDRESSES);
    SendCode(CFG_LIST_DNS_SERVERS);
    CDVMachineItem::Refresh();
}

void CDVServers::OnMessage(const CDVMessage& message) {
    if (message.m_code == CFG_LOCAL_ADDRESS) {
        m_hostAddresses.push_back(message.m_text);
        return;
    }
    if (message.m_code == CFG_DNS_SERVER) {
        m_dnsServers.push_back(message.m_text);
        return;
    }
    // Each class has its own added, changed and deleted codes, but all share the same three hints.
    // The first class that accepts the message ends the search; a message none accepts is dropped.
    for (const ProxyClass& codes : ProxyClasses()) {
        RecordCodes list{codes.added,        codes.changed,      codes.deleted,     HINT_PROXY_ADDED,
                         HINT_PROXY_CHANGED, HINT_PROXY_DELETED, {codes.className}, false};
        if (HandleRecordCodes(message, list)) return;
    }
}

void CDVServers::FillContextMenu(std::vector<CPopupMenuItem>& menu) const {
    for (const ProxyClass& row : ProxyClasses())
        menu.push_back({row.newCommand, 0, 0, row.newText});
}

// Addresses the service already has are kept. If the engine's own have not arrived yet, the list
// stays empty.
void CDVServers::PrepareNewProxy(CProxy& proxy) const {
    proxy.m_name = UniqueName(proxy.m_name);
    if (proxy.m_hostAddresses.empty()) proxy.m_hostAddresses = m_hostAddresses;
}

// The identity exempts the service being edited: if number 7 is "Web", then "web" is free for 7
// but taken for 9.
bool CDVServers::NameTaken(const std::string& name, uint32_t identity) const {
    for (const auto& record : Records()) {
        if (record->GetId() != identity && strcasecmp(ProxyName(*record).c_str(), name.c_str()) == 0)
            return true;
    }
    return false;
}

// Unlike NameTaken this exempts no record. With "Web" and "web 1" present, "Web" gives "Web 2".
// The loop ends because the records are finite and each number makes a new candidate.
std::string CDVServers::UniqueName(const std::string& name) const {
    auto taken = [&](const std::string& candidate) {
        for (const auto& record : Records())
            if (strcasecmp(ProxyName(*record).c_str(), candidate.c_str()) == 0) return true;
        return false;
    };
    if (!taken(name)) return name;
    for (int i = 1;; ++i) {
        std::string candidate = Format("%s %d", name.c_str(), i);
        if (!taken(candidate)) return candidate;
    }
}

std::unique_ptr<CProxy> CDVServers::NewProxy(const ProxyClass& cls) const {
    const CRuntimeClass* runtime = CRuntimeClass::FromName(cls.className);
    // Holds the object until the cast has shown that it is a CProxy. An unknown class or an object
    // of another kind returns null, and the latter is freed here.
    std::unique_ptr<CObject> made(runtime ? runtime->CreateObject() : nullptr);
    auto* proxy = dynamic_cast<CProxy*>(made.get());
    if (!proxy) return nullptr;
    made.release();
    if (auto* dns = dynamic_cast<CDNSProxy*>(proxy); dns && !m_dnsServers.empty())
        dns->m_remoteHost = m_dnsServers.front();
    return std::unique_ptr<CProxy>(proxy);
}

bool CDVServers::AddProxy(CProxy& proxy, const ProxyDialogRun& run) {
    const ProxyClass* cls = ProxyClassOf(proxy);
    // A service whose class is not in the table has no add code, so it is turned away before its
    // name or addresses are touched.
    if (!cls) return false;
    PrepareNewProxy(proxy);
    run.forgetPage();
    return EditProxy(proxy, cls->add, run);
}

bool CDVServers::SendProxy(const CDVObject& proxy, int32_t code) {
    // The flag only chooses the image; the program never holds leases to keep.
    if (auto* dhcp = dynamic_cast<const CDHCPProxy*>(&proxy))
        const_cast<CDHCPProxy*>(dhcp)->m_sendingToClient = 1;
    return SendObject(proxy, code);
}

// A taken name reopens the dialog on the same object, so the other entries are still there. False
// means either Cancel or a failed send.
bool CDVServers::EditProxy(CProxy& proxy, int32_t code, const ProxyDialogRun& run) {
    while (run.edit(proxy)) {
        if (!NameTaken(proxy.m_name, proxy.GetId())) return SendProxy(proxy, code);
        run.nameTaken();
        run.forgetPage();
    }
    return false;
}
