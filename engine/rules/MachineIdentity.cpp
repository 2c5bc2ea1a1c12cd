/*
 * Answers questions about the computer's name, addresses, default route and DNS servers from a set
 * of replaceable source functions. The system's sources read the interfaces, two text files and a
 * netlink socket, and static parsers turn the text into results. Own addresses are kept in two
 * ways: IsLocalAddress reads them once, while IsOwnAddressNow reads them again after a change
 * notice. The name and address stay at the localhost defaults until FindComputerIdentity has run,
 * and as it takes no lock, it should finish before other threads read them.
 */
#include "engine/rules/MachineIdentity.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/route.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "platform/link/LinkTables.h"
#include "shared/records/DottedAddress.h"
#include "shared/socketcore/SocketHooks.h"

namespace {

constexpr const char* kLocalHostName = "localhost";
constexpr const char* kLoopbackAddress = "127.0.0.1";
constexpr unsigned kNameWaitMs = 1000;

std::string ReadWholeFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<CMachineIdentity::InterfaceAddress> SystemAddresses() {
    std::vector<CMachineIdentity::InterfaceAddress> result;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return result;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An interface can be listed without an address, so the pointer is tested first; the
        // family test must come before the cast to sockaddr_in.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !(entry->ifa_flags & IFF_UP))
            continue;
        in_addr address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
        result.push_back({entry->ifa_name, IPv4Text(address), (entry->ifa_flags & IFF_LOOPBACK) != 0});
    }
    freeifaddrs(list);
    return result;
}

std::string SystemHostName() {
    char name[HOST_NAME_MAX + 1] = {};
    // gethostname need not terminate a name it cuts short; the zeroed last byte, kept out of the
    // size, does.
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

// The kernel's notices of changed links and IPv4 addresses, read without waiting; without its
// socket every question says that something changed.
class AddressChangeWatch {
  public:
    AddressChangeWatch() : m_fd(socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE)) {
        sockaddr_nl local{};
        local.nl_family = AF_NETLINK;
        local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            // With the descriptor at -1, Changed answers true from then on, so callers read the
            // addresses afresh instead of trusting an old list.
            close(m_fd);
            m_fd = -1;
        }
    }
    ~AddressChangeWatch() {
        if (m_fd >= 0) close(m_fd);
    }
    AddressChangeWatch(const AddressChangeWatch&) = delete;
    AddressChangeWatch& operator=(const AddressChangeWatch&) = delete;

    // Empties the queue of waiting notices, so a burst of them counts as one change. Their content
    // does not matter, and a second call right after answers false unless something new has come.
    bool Changed() {
        if (m_fd < 0) return true;
        bool changed = false;
        char notice[8192];
        for (;;) {
            ssize_t got = recv(m_fd, notice, sizeof notice, MSG_DONTWAIT);
            if (got > 0 || (got < 0 && errno == ENOBUFS)) {
                changed = true;  // a notice, or so many that some were lost
            } else if (got == 0 || errno != EINTR) {
                return changed;
            }
        }
    }

  private:
    int m_fd;
};

bool IsLoopback(std::string_view address) {
    uint32_t value;
    return ParseDottedAddress(address, value) && (value >> 24) == 127;
}

}  // namespace

CMachineIdentity& CMachineIdentity::ThisMachine() {
    static CMachineIdentity machine;
    return machine;
}

CMachineIdentity::Sources CMachineIdentity::SystemSources() {
    // std::function needs a callable that can be copied, and the watch cannot be. Copies of the
    // sources share one socket and its queue, so a notice taken through one copy is gone for the
    // others.
    auto watch = std::make_shared<AddressChangeWatch>();
    return {SystemAddresses, [] { return ReadWholeFile("/proc/net/route"); },
            [] { return ReadWholeFile("/etc/resolv.conf"); }, SystemHostName,
            // The engine starts without waiting on a DNS server that does not answer.
            [](const std::string& host) { return ResolveSocketHostWithin(host, kNameWaitMs); },
            [watch] { return watch->Changed(); }};
}

CMachineIdentity::CMachineIdentity(Sources sources) : m_sources(std::move(sources)) {}

void CMachineIdentity::FindComputerIdentity() {
    std::string name = m_sources.hostName();
    std::string address = name.empty() ? std::string() : m_sources.resolve(name);
    if (name.empty() || address.empty()) {
        m_computerName = kLocalHostName;
        m_computerAddress = kLoopbackAddress;
        return;
    }
    // Debian maps the host name to 127.0.1.1: the LAN knows the machine by a real address.
    if (IsLoopback(address)) {
        std::vector<std::string> own = GetLocalAddresses(true);
        // A machine with no other address keeps the loopback one.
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
        if (lanFirst && entry.interface != external)
            result.insert(result.begin(), entry.address);
        else
            result.push_back(entry.address);
    }
    return result;
}

bool CMachineIdentity::IsLocalAddress(std::string_view address) const {
    if (IsLoopback(address)) return true;
    // Read once for the life of the object, even when several threads ask at the same time; an
    // address gained later is not seen here.
    std::call_once(m_ownAddressesOnce, [this] { m_ownAddresses = GetLocalAddresses(false); });
    return std::find(m_ownAddresses.begin(), m_ownAddresses.end(), address) != m_ownAddresses.end();
}

bool CMachineIdentity::StaysOnMachine(std::string_view address) {
    uint32_t value;
    if (!ParseDottedAddress(address, value)) return false;
    uint32_t network = value >> 24;
    return network == 127 || network == 0;
}

bool CMachineIdentity::IsLinkLocal(std::string_view address) {
    uint32_t value;
    return ParseDottedAddress(address, value) && value >> 16 == 0xA9FE;
}

bool CMachineIdentity::IsOwnAddressNow(std::string_view address) const {
    if (StaysOnMachine(address)) return true;
    // One lock covers taking the notices, reading the addresses and comparing. Otherwise one
    // thread could take a notice while another still compared with the old list.
    std::lock_guard lock(m_currentLock);
    // The notices are taken before the addresses are read: a change after the read stays noticed.
    if (!m_sources.addressesChanged || m_sources.addressesChanged() || !m_current)
        m_current = m_sources.addresses();
    return std::any_of(m_current->begin(), m_current->end(),
                       [&](const InterfaceAddress& entry) { return entry.address == address; });
}

bool CMachineIdentity::IsExternalAddress(std::string_view address) const {
    // Route table and addresses are read anew on each call, so a moved default route counts at
    // once.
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
    std::string best;
    uint32_t bestMetric = 0;
    for (const RouteRow& route : ParseProcNetRoute(routeTable)) {
        // The default route is the one with destination 0 and mask 0; one that is not up carries
        // no traffic and is passed over.
        if (route.destination != 0 || route.mask != 0 || !(route.flags & RTF_UP)) continue;
        // Of two default routes with metrics 600 and 100 the second wins; with equal metrics the
        // first listed stays.
        if (best.empty() || route.metric < bestMetric) {
            best = route.interface;
            bestMetric = route.metric;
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
        // Blank lines and keywords without a value fail the read and are skipped, as are comments
        // and other settings.
        if (!(fields >> keyword >> server) || keyword != "nameserver") continue;
        // The DNS proxy relays over IPv4 only.
        if (!ParseDottedAddress(server, ignored)) continue;
        if (std::find(servers.begin(), servers.end(), server) == servers.end()) servers.push_back(server);
    }
    return servers;
}
