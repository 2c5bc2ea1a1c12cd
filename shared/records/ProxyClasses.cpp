/*
 * Keeps one table row for each kind of service, tying the class name of its record to a menu
 * command, the menu text and the configuration codes for adding, modifying and deleting it and for
 * announcing each of these. The lookups by name, record and command share one linear search. They
 * return pointers into the constant table, which stay valid for the whole run and are not to be
 * freed, or nullptr when no row matches.
 */
#include "shared/records/ProxyClasses.h"

#include <algorithm>

#include "platform/RuntimeClass.h"
#include "shared/records/ConfigCodes.h"

namespace {

// A row fills the fields by position, so its values must keep the order of ProxyClass. Names and
// commands must be unique, since the first match wins; the order of the rows does not matter to
// the lookups. The ampersand marks a menu entry's access key, and the twelve texts use twelve
// different letters.
constexpr ProxyClass kClasses[] = {
    {"CWWWProxy", 1058, "New &WWW (HTTP) Proxy Server...", CFG_ADD_WWW_PROXY, CFG_MODIFY_WWW_PROXY,
     CFG_DELETE_WWW_PROXY, CFG_WWW_PROXY_ADDED, CFG_WWW_PROXY_CHANGED, CFG_WWW_PROXY_DELETED},
    {"CTCPMapProxy", 1047, "New &TCP Mapping Proxy Server...", CFG_ADD_TCP_MAP_PROXY,
     CFG_MODIFY_TCP_MAP_PROXY, CFG_DELETE_TCP_MAP_PROXY, CFG_TCP_MAP_PROXY_ADDED, CFG_TCP_MAP_PROXY_CHANGED,
     CFG_TCP_MAP_PROXY_DELETED},
    {"CTCPRangeMapProxy", 1060, "New T&CP Port Mapping Proxy Server", CFG_ADD_TCP_RANGE_MAP_PROXY,
     CFG_MODIFY_TCP_RANGE_MAP_PROXY, CFG_DELETE_TCP_RANGE_MAP_PROXY, CFG_TCP_RANGE_MAP_PROXY_ADDED,
     CFG_TCP_RANGE_MAP_PROXY_CHANGED, CFG_TCP_RANGE_MAP_PROXY_DELETED},
    {"CPOP3Proxy", 1053, "New &POP3 Proxy Server...", CFG_ADD_POP3_PROXY, CFG_MODIFY_POP3_PROXY,
     CFG_DELETE_POP3_PROXY, CFG_POP3_PROXY_ADDED, CFG_POP3_PROXY_CHANGED, CFG_POP3_PROXY_DELETED},
    {"CFTPProxy", 1054, "New &FTP Proxy Server...", CFG_ADD_FTP_PROXY, CFG_MODIFY_FTP_PROXY,
     CFG_DELETE_FTP_PROXY, CFG_FTP_PROXY_ADDED, CFG_FTP_PROXY_CHANGED, CFG_FTP_PROXY_DELETED},
    {"CSocksProxy", 1046, "New &SOCKS Proxy Server...", CFG_ADD_SOCKS_PROXY, CFG_MODIFY_SOCKS_PROXY,
     CFG_DELETE_SOCKS_PROXY, CFG_SOCKS_PROXY_ADDED, CFG_SOCKS_PROXY_CHANGED, CFG_SOCKS_PROXY_DELETED},
    {"CTelnetProxy", 1052, "New T&elnet Proxy Server...", CFG_ADD_TELNET_PROXY, CFG_MODIFY_TELNET_PROXY,
     CFG_DELETE_TELNET_PROXY, CFG_TELNET_PROXY_ADDED, CFG_TELNET_PROXY_CHANGED, CFG_TELNET_PROXY_DELETED},
    {"CUDPMapProxy", 1055, "New &UDP Mapping Proxy Server...", CFG_ADD_UDP_MAP_PROXY,
     CFG_MODIFY_UDP_MAP_PROXY, CFG_DELETE_UDP_MAP_PROXY, CFG_UDP_MAP_PROXY_ADDED, CFG_UDP_MAP_PROXY_CHANGED,
     CFG_UDP_MAP_PROXY_DELETED},
    {"CUDPRangeMapProxy", 1061, "New UDP Port Mapping Pro&xy Server", CFG_ADD_UDP_RANGE_MAP_PROXY,
     CFG_MODIFY_UDP_RANGE_MAP_PROXY, CFG_DELETE_UDP_RANGE_MAP_PROXY, CFG_UDP_RANGE_MAP_PROXY_ADDED,
     CFG_UDP_RANGE_MAP_PROXY_CHANGED, CFG_UDP_RANGE_MAP_PROXY_DELETED},
    {"CDNSProxy", 1056, "New &DNS Proxy Server...", CFG_ADD_DNS_PROXY, CFG_MODIFY_DNS_PROXY,
     CFG_DELETE_DNS_PROXY, CFG_DNS_PROXY_ADDED, CFG_DNS_PROXY_CHANGED, CFG_DNS_PROXY_DELETED},
    {"CRtspProxy", 1057, "New &RTSP Proxy Server...", CFG_ADD_RTSP_PROXY, CFG_MODIFY_RTSP_PROXY,
     CFG_DELETE_RTSP_PROXY, CFG_RTSP_PROXY_ADDED, CFG_RTSP_PROXY_CHANGED, CFG_RTSP_PROXY_DELETED},
    {"CDHCPProxy", 1059, "New D&HCP Server...", CFG_ADD_DHCP_PROXY, CFG_MODIFY_DHCP_PROXY,
     CFG_DELETE_DHCP_PROXY, CFG_DHCP_PROXY_ADDED, CFG_DHCP_PROXY_CHANGED, CFG_DHCP_PROXY_DELETED},
};

template <typename Match>
const ProxyClass* Find(Match match) {
    // find_if gives the end of the table when nothing matches; that is not a row, so it is turned
    // into nullptr.
    const ProxyClass* found = std::find_if(std::begin(kClasses), std::end(kClasses), match);
    return found == std::end(kClasses) ? nullptr : found;
}

}  // namespace

std::span<const ProxyClass> ProxyClasses() {
    // The span refers to the table itself; nothing is copied.
    return kClasses;
}

const ProxyClass* ProxyClassNamed(std::string_view className) {
    // The whole name is compared as text, case included, so CTCPMapProxy does not match the row of
    // CTCPRangeMapProxy.
    return Find([&](const ProxyClass& row) { return className == row.className; });
}

// The search uses the object's own class and does not try its bases: a CPOP3Proxy finds its own
// row although it derives from CTCPMapProxy, and a class without a row gives nullptr.
const ProxyClass* ProxyClassOf(const CObject& record) {
    return ProxyClassNamed(record.GetRuntimeClass()->m_lpszClassName);
}

const ProxyClass* ProxyClassOfNewCommand(int32_t command) {
    // Command 1053, for example, gives the CPOP3Proxy row; a command outside the table gives
    // nullptr, which callers must expect.
    return Find([&](const ProxyClass& row) { return row.newCommand == command; });
}
