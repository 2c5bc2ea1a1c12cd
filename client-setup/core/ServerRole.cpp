/*
 * Gathers addresses from the SNMP interface reader and tests ports by really opening a listening
 * socket on them. ProbePort tries ports in turn through IsPortFree, which asks CanListen for each
 * address. A result holds only for the moment of the test, since the socket is closed again before
 * returning.
 */
#include "client-setup/core/ServerRole.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "platform/link/SnmpMibReader.h"

namespace server_role {
namespace {

bool IsLoopback(uint32_t networkOrder) {
    return (ntohl(networkOrder) >> 24) == 127;
}

// Bound and listening on the port at the address, closed again at once.
bool CanListen(int port, const std::string& address) {
    // Zeroed, so an empty address leaves the bind on any address.
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<uint16_t>(port));
    // Text that is not a dotted IPv4 address makes the port count as not free.
    if (!address.empty() && inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1) return false;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Connections of an earlier listener waiting out their time do not make the port busy.
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Listening is tried too, because with SO_REUSEADDR a bind can succeed on a port where listen
    // then fails.
    bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0 && ::listen(fd, 5) == 0;
    ::close(fd);
    return free;
}

}  // namespace

std::vector<std::string> LocalAddresses(CSnmpMibReader& reader) {
    std::vector<std::string> lan, routed;
    for (const CSnmpInterfaceInfo& info : reader.GetAddresses()) {
        if (info.address == 0 || IsLoopback(info.address)) continue;
        // Two lists keep the reader's order within each group; an address reported twice is taken
        // once.
        std::vector<std::string>& list = reader.IsOnDefaultRouteInterface(info.addressText) ? routed : lan;
        if (std::find(list.begin(), list.end(), info.addressText) == list.end())
            list.push_back(info.addressText);
    }
    lan.insert(lan.end(), routed.begin(), routed.end());
    return lan;
}

bool IsPrivateAddress(const std::string& address) {
    in_addr parsed{};
    if (inet_pton(AF_INET, address.c_str(), &parsed) != 1) return false;
    uint32_t host = ntohl(parsed.s_addr);
    // The 172 test compares the top 12 bits: 172.20.x.x has 1 as the upper half of its second byte
    // and matches, 172.32.x.x has 2 and does not.
    return (host >> 24) == 10 || (host >> 20) == ((172u << 4) | 1) || (host >> 16) == ((192u << 8) | 168);
}

bool IsPortFree(int port, const std::vector<std::string>& addresses) {
    if (addresses.empty()) return CanListen(port, "");
    return std::all_of(addresses.begin(), addresses.end(),
                       [port](const std::string& address) { return CanListen(port, address); });
}

int ProbePort(int first, int count, const std::vector<std::string>& addresses) {
    for (int port = first; port < first + count && port <= 65535; ++port)
        if (IsPortFree(port, addresses)) return port;
    // The same value as when `first` is free, so the result alone does not prove a free port.
    return first;
}

std::string HostName() {
    char name[256] = {};
    // The last byte stays zero, so the name is terminated even if it was cut.
    if (::gethostname(name, sizeof name - 1) != 0) return "";
    return name;
}

}  // namespace server_role
