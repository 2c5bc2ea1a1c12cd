/*
 * Works out the machine's name, its IPv4 addresses, the interface of its default route and its
 * name servers. Everything comes from the functions in `m_sources`, so the logic and the two text
 * parsers are separate from the system calls in SystemSources. The default route decides which
 * address counts as external and which are listed first as LAN addresses. FindComputerIdentity
 * stores its result in members, while most other queries read their sources again on each call.
 */
#include "engine/core/MachineIdentity.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/route.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <iterator>
#include <sstream>

#include "shared/DottedAddress.h"
#include "shared/SocketHooks.h"

namespace {

constexpr const char* kLocalHostName = "localhost";
constexpr const char* kLoopbackAddress = "127.0.0.1";

// A file that does not open gives an empty text, which the parsers read as no default route or no
// name servers.
std::string ReadWholeFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<CMachineIdentity::InterfaceAddress> SystemAddresses() {
    std::vector<CMachineIdentity::InterfaceAddress> result;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return result;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An interface without an address has a null `ifa_addr`, so that test must come before the
        // family is read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !(entry->ifa_flags & IFF_UP))
            continue;
        in_addr address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
        result.push_back({entry->ifa_name, IPv4Text(address), (entry->ifa_flags & IFF_LOOPBACK) != 0});
    }
    freeifaddrs(list);
    return result;
}

std::string SystemHostName() {
    // The zeroed array and the length of one less keep the name terminated even if it is cut
    // short.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

bool IsLoopback(std::string_view address) {
    uint32_t value;
    // `value` is read only after a successful parse. Its top byte is the first number of the
    // address, so all of 127.x.x.x counts, not just 127.0.0.1.
    return ParseDottedAddress(address, value) && (value >> 24) == 127;
}

}  // namespace

CMachineIdentity::Sources CMachineIdentity::SystemSources() {
    return {SystemAddresses, [] { return ReadWholeFile("/proc/net/route"); },
            [] { return ReadWholeFile("/etc/resolv.conf"); }, SystemHostName, ResolveSocketHost};
}

CMachineIdentity::CMachineIdentity(Sources sources) : m_sources(std::move(sources)) {}

void CMachineIdentity::FindComputerIdentity() {
    std::string name = m_sources.hostName();
    std::string address = name.empty() ? std::string() : m_sources.resolve(name);
    // Name and address fall back together, so a name that does not resolve is not kept with the
    // loopback address.
    if (name.empty() || address.empty()) {
        m_computerName = kLocalHostName;
        m_computerAddress = kLoopbackAddress;
        return;
    }
    // Debian maps the host name to 127.0.1.1: the LAN knows the machine by a real address.
    if (IsLoopback(address)) {
        // With the LAN first, the front is the external address only when there is no other. If
        // the list is empty, the loopback address stays.
        std::vector<std::string> own = GetLocalAddresses(true);
        if (!own.empty()) address = own.front();
    }
    m_computerName = name;
    m_computerAddress = address;
}

std::vector<std::string> CMachineIdentity::GetLocalAddresses(bool lanFirst) const {
    std::string external = lanFirst ? DefaultRouteInterface(m_sources.routeTable()) : std::string();
    std::vector<std::string> result;
    for (const InterfaceAddress& entry : m_sources.addresses()) {
        if (entry.loopback || IsLoopback(entry.address)) continue;
        // Inserting at the front reverses the LAN addresses: A on the default route's interface,
        // then B and C on others, gives C, B, A. Without a default route, `external` is empty and
        // every address goes to the front.
        if (lanFirst && entry.interface != external)
            result.insert(result.begin(), entry.address);
        else
            result.push_back(entry.address);
    }
    return result;
}

bool CMachineIdentity::IsLocalAddress(std::string_view address) const {
    if (IsLoopback(address)) return true;
    // The list is read once, at the first question about an address that is not loopback, and is
    // not written again, so later calls search it without a lock. Addresses gained afterwards are
    // not seen.
    std::call_once(m_ownAddressesOnce, [this] { m_ownAddresses = GetLocalAddresses(false); });
    return std::find(m_ownAddresses.begin(), m_ownAddresses.end(), address) != m_ownAddresses.end();
}

bool CMachineIdentity::IsExternalAddress(std::string_view address) const {
    // Unlike the list in IsLocalAddress, the route is read on every call, so a changed default
    // route is followed.
    std::string external = DefaultRouteInterface(m_sources.routeTable());
    if (external.empty()) return false;
    for (const InterfaceAddress& entry : m_sources.addresses())
        if (entry.interface == external && entry.address == address) return true;
    return false;
}

std::vector<std::string> CMachineIdentity::GetDnsServers() const {
    return ParseNameServers(m_sources.resolverConf());
}

std::string CMachineIdentity::DefaultRouteInterface(std::string_view routeTable) {
    std::istringstream lines{std::string(routeTable)};
    std::string line, best;
    unsigned long bestMetric = ULONG_MAX;
    std::getline(lines, line);  // the column titles
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string interface, destination, gateway, mask;
        unsigned long flags, refCount, use, metric;
        // Flags are hexadecimal and the counters after them decimal, hence the switch of base and
        // back. A line with too few fields is skipped.
        if (!(fields >> interface >> destination >> gateway >> std::hex >> flags >> std::dec >> refCount >>
              use >> metric >> mask))
            continue;
        // Zero destination and zero mask, compared as the table's hexadecimal text, mark a default
        // route.
        if (destination != "00000000" || mask != "00000000" || !(flags & RTF_UP)) continue;
        // The lowest metric wins and the earlier line wins a tie: metrics 100, 50, 50 pick the
        // second line.
        if (best.empty() || metric < bestMetric) {
            best = interface;
            bestMetric = metric;
        }
    }
    return best;
}

std::vector<std::string> CMachineIdentity::ParseNameServers(std::string_view resolverConf) {
    std::istringstream lines{std::string(resolverConf)};
    std::string line;
    std::vector<std::string> servers;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string keyword, server;
        uint32_t ignored;
        // Blank lines, comments and other keywords drop out here.
        if (!(fields >> keyword >> server) || keyword != "nameserver") continue;
        // The DNS proxy relays over IPv4 only.
        if (!ParseDottedAddress(server, ignored)) continue;
        // Repeats are dropped and the file's order is kept: A, B, A gives A, B.
        if (std::find(servers.begin(), servers.end(), server) == servers.end()) servers.push_back(server);
    }
    return servers;
}
