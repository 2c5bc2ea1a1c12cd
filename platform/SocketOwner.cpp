/*
 * Finds the uid of a local TCP peer by looking for the peer's own socket in the kernel's IPv4
 * table. PeerOwner() takes both addresses from the descriptor, reads the table afresh and passes
 * the two ends swapped to FindOwner(), which matches them line by line.
 */
#include "platform/SocketOwner.h"

#include <sys/socket.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

namespace socketowner {

namespace {

// "0100007F:02C8": the address as the kernel holds it (network order, printed as a host integer)
// and the port in host order.
bool ParseEndpoint(std::string_view text, uint32_t& address, uint16_t& port) {
    // Eight hex digits, a colon at index 8 and four more digits make 13 characters.
    // "0100007F:02C8" gives address 0x0100007F and port 712; an IPv6 address, with its 32 digits,
    // is refused.
    size_t colon = text.find(':');
    if (colon != 8 || text.size() != 13) return false;
    auto a = std::from_chars(text.data(), text.data() + 8, address, 16);
    auto p = std::from_chars(text.data() + 9, text.data() + 13, port, 16);
    // from_chars stops without an error at the first character that is no hex digit, so the end
    // pointers show whether all digits were used.
    return a.ec == std::errc() && a.ptr == text.data() + 8 && p.ec == std::errc() &&
           p.ptr == text.data() + 13;
}

// s_addr is compared as stored, in network order; sin_port is converted because the parsed port is
// in host order.
bool Same(uint32_t address, uint16_t port, const sockaddr_in& endpoint) {
    return address == endpoint.sin_addr.s_addr && port == ntohs(endpoint.sin_port);
}

}  // namespace

std::optional<uint32_t> FindOwner(std::string_view table, const sockaddr_in& local,
                                  const sockaddr_in& remote) {
    std::istringstream lines{std::string(table)};
    std::string line;
    std::getline(lines, line);  // the heading
    while (std::getline(lines, line)) {
        // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid ...
        std::istringstream fields(line);
        std::string slot, localText, remoteText, state, queues, timer, retransmits, uidText;
        if (!(fields >> slot >> localText >> remoteText >> state >> queues >> timer >> retransmits >>
              uidText))
            continue;
        uint32_t localAddress = 0, remoteAddress = 0, uid = 0;
        uint16_t localPort = 0, remotePort = 0;
        if (!ParseEndpoint(localText, localAddress, localPort) ||
            !ParseEndpoint(remoteText, remoteAddress, remotePort))
            continue;
        if (!Same(localAddress, localPort, local) || !Same(remoteAddress, remotePort, remote)) continue;
        auto parsed = std::from_chars(uidText.data(), uidText.data() + uidText.size(), uid);
        // The first matching line decides: a uid that is not wholly decimal gives no owner, and
        // the search does not go on.
        if (parsed.ec != std::errc() || parsed.ptr != uidText.data() + uidText.size()) return std::nullopt;
        return uid;
    }
    return std::nullopt;
}

std::optional<uint32_t> PeerOwner(int fd) {
    sockaddr_in mine{}, peer{};
    socklen_t mineLength = sizeof mine, peerLength = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &mineLength) != 0 ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 || mine.sin_family != AF_INET)
        return std::nullopt;
    std::ifstream file("/proc/net/tcp");
    std::stringstream table;
    // If the file cannot be opened the table stays empty, and FindOwner() finds no match.
    table << file.rdbuf();
    // The far end's socket: its local end is our peer, its peer is us.
    return FindOwner(table.str(), peer, mine);
}

}  // namespace socketowner
