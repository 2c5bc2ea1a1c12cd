#include "admin/core/ServersItem.h"

#include <strings.h>

#include "admin/core/ItemTypes.h"
#include "admin/core/ServerConnection.h"
#include "platform/Format.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/Proxy.h"

namespace {

const CItemResources kServers{
    CDVMachineItem::kFlag800 | item_type::kServers, "Servers", 5024,
    "Allows you to define which servers you want to use and how you would like to use them.",
    CFG_LIST_PROXIES};

// The engine's added, changed and deleted codes of each proxy class.
struct ProxyCodes {
    int32_t added, changed, deleted;
    const char* cls;
};
constexpr ProxyCodes kProxyCodes[] = {
    {CFG_SOCKS_PROXY_ADDED, CFG_SOCKS_PROXY_CHANGED, CFG_SOCKS_PROXY_DELETED, "CSocksProxy"},
    {CFG_TCP_MAP_PROXY_ADDED, CFG_TCP_MAP_PROXY_CHANGED, CFG_TCP_MAP_PROXY_DELETED, "CTCPMapProxy"},
    {CFG_TELNET_PROXY_ADDED, CFG_TELNET_PROXY_CHANGED, CFG_TELNET_PROXY_DELETED, "CTelnetProxy"},
    {CFG_POP3_PROXY_ADDED, CFG_POP3_PROXY_CHANGED, CFG_POP3_PROXY_DELETED, "CPOP3Proxy"},
    {CFG_FTP_PROXY_ADDED, CFG_FTP_PROXY_CHANGED, CFG_FTP_PROXY_DELETED, "CFTPProxy"},
    {CFG_UDP_MAP_PROXY_ADDED, CFG_UDP_MAP_PROXY_CHANGED, CFG_UDP_MAP_PROXY_DELETED, "CUDPMapProxy"},
    {CFG_DNS_PROXY_ADDED, CFG_DNS_PROXY_CHANGED, CFG_DNS_PROXY_DELETED, "CDNSProxy"},
    {CFG_RTSP_PROXY_ADDED, CFG_RTSP_PROXY_CHANGED, CFG_RTSP_PROXY_DELETED, "CRtspProxy"},
    {CFG_DHCP_PROXY_ADDED, CFG_DHCP_PROXY_CHANGED, CFG_DHCP_PROXY_DELETED, "CDHCPProxy"},
    {CFG_TCP_RANGE_MAP_PROXY_ADDED, CFG_TCP_RANGE_MAP_PROXY_CHANGED, CFG_TCP_RANGE_MAP_PROXY_DELETED,
     "CTCPRangeMapProxy"},
    {CFG_UDP_RANGE_MAP_PROXY_ADDED, CFG_UDP_RANGE_MAP_PROXY_CHANGED, CFG_UDP_RANGE_MAP_PROXY_DELETED,
     "CUDPRangeMapProxy"},
    {CFG_WWW_PROXY_ADDED, CFG_WWW_PROXY_CHANGED, CFG_WWW_PROXY_DELETED, "CWWWProxy"},
};

const std::string& ProxyName(const CDVObject& record) {
    static const std::string none;
    auto* proxy = dynamic_cast<const CProxy*>(&record);
    return proxy ? proxy->m_name : none;
}

}  // namespace

CDVServers::CDVServers(CServerConnection* connection) : CDVMachineItem(connection, kServers) {}

void CDVServers::Refresh() {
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
    for (const ProxyCodes& codes : kProxyCodes) {
        RecordCodes list{codes.added,        codes.changed,      codes.deleted, HINT_PROXY_ADDED,
                         HINT_PROXY_CHANGED, HINT_PROXY_DELETED, {codes.cls},   false};
        if (HandleRecordCodes(message, list)) return;
    }
}

void CDVServers::FillContextMenu(std::vector<CPopupMenuItem>& menu) const {
    static const CPopupMenuItem kEntries[] = {
        {1058, 0, 0, "New &WWW (HTTP) Proxy Server..."},    {1047, 0, 0, "New &TCP Mapping Proxy Server..."},
        {1060, 0, 0, "New T&CP Port Mapping Proxy Server"}, {1053, 0, 0, "New &POP3 Proxy Server..."},
        {1054, 0, 0, "New &FTP Proxy Server..."},           {1046, 0, 0, "New &SOCKS Proxy Server..."},
        {1052, 0, 0, "New T&elnet Proxy Server..."},        {1055, 0, 0, "New &UDP Mapping Proxy Server..."},
        {1061, 0, 0, "New UDP Port Mapping Pro&xy Server"}, {1056, 0, 0, "New &DNS Proxy Server..."},
        {1057, 0, 0, "New &RTSP Proxy Server..."},          {1059, 0, 0, "New D&HCP Server..."},
    };
    menu.insert(menu.end(), std::begin(kEntries), std::end(kEntries));
}

void CDVServers::PrepareNewProxy(CProxy& proxy) const {
    proxy.m_name = UniqueName(proxy.m_name);
    if (proxy.m_hostAddresses.empty()) proxy.m_hostAddresses = m_hostAddresses;
}

bool CDVServers::NameTaken(const std::string& name, uint32_t identity) const {
    for (const auto& record : Records()) {
        if (record->GetId() != identity && strcasecmp(ProxyName(*record).c_str(), name.c_str()) == 0)
            return true;
    }
    return false;
}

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
