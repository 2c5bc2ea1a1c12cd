/*
 * Gathers the machine's IPv4 routes, interface counters, IPv4 addresses and link speeds. Routes
 * and counters are text files below m_procRoot, which the two parsers turn into rows, dropping
 * lines that do not fit, headings among them. Addresses and speeds come from m_addresses and
 * m_speed where these are set, else from the system. An unreadable file makes ReadRoutes return
 * false, while ReadCounters then gives an empty list, the same as for a file without usable lines.
 */
#include "platform/link/LinkTables.h"

#include <ifaddrs.h>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// The fields are views into `line` and last only as long as its text. A run of blanks separates
// once, so no field is empty.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

// The whole text must be the number: "12x" fails because parsing stops at the x, and a value too
// large for T fails through the error code. `value` may have been changed even when this returns
// false.
template <class T>
bool Number(std::string_view text, T& value, int base) {
    if (text.empty()) return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && end == text.data() + text.size();
}

// A closing newline adds no empty line: "a\nb\n" gives "a" and "b". Empty lines in between are
// passed on.
template <class Fn>
void ForEachLine(std::string_view text, Fn fn) {
    while (!text.empty()) {
        size_t end = text.find('\n');
        fn(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

// Reads to the end of the stream without asking for the size first, because files under /proc
// report a size of 0.
bool ReadFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return true;
}

// Bits per second, or 0 when the speed cannot be told. The kernel reports megabits, so 10000
// becomes 10,000,000,000; the cast comes before the multiplication because that no longer fits 32
// bits.
uint64_t EthtoolSpeed(const std::string& interface) {
    // The name must leave room for its closing zero, which the zeroed ifreq supplies.
    if (interface.size() >= IFNAMSIZ) return 0;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    // The settings, then room for the three link-mode masks the kernel appends.
    alignas(ethtool_link_settings)
        uint8_t buffer[sizeof(ethtool_link_settings) + 3 * 127 * sizeof(uint32_t)] = {};
    auto* settings = reinterpret_cast<ethtool_link_settings*>(buffer);
    ifreq ifr{};
    std::memcpy(ifr.ifr_name, interface.c_str(), interface.size());
    ifr.ifr_data = reinterpret_cast<char*>(buffer);
    // The first call tells the size of the mode masks; the second reads the settings.
    settings->cmd = ETHTOOL_GLINKSETTINGS;
    uint64_t speed = 0;
    // Asked with a count of zero, the kernel answers with the needed count negated: -4 means 4
    // words a mask. The second call must carry that count as a positive number to get the
    // settings.
    if (ioctl(fd, SIOCETHTOOL, &ifr) == 0 && settings->link_mode_masks_nwords < 0) {
        int8_t words = static_cast<int8_t>(-settings->link_mode_masks_nwords);
        std::memset(buffer, 0, sizeof buffer);
        settings->cmd = ETHTOOL_GLINKSETTINGS;
        settings->link_mode_masks_nwords = words;
        if (ioctl(fd, SIOCETHTOOL, &ifr) == 0 && settings->speed != 0 &&
            settings->speed != static_cast<uint32_t>(SPEED_UNKNOWN))
            speed = static_cast<uint64_t>(settings->speed) * 1000000u;
    }
    close(fd);
    return speed;
}

std::vector<AddressRow> SystemAddresses() {
    std::vector<AddressRow> rows;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return rows;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // An interface can be listed without an address, so the pointer is checked before the
        // family. One with two IPv4 addresses gives two rows.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        AddressRow row;
        row.interface = a->ifa_name;
        row.address = reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr;
        if (a->ifa_netmask) row.mask = reinterpret_cast<sockaddr_in*>(a->ifa_netmask)->sin_addr.s_addr;
        rows.push_back(std::move(row));
    }
    freeifaddrs(list);
    return rows;
}

}  // namespace

// "Iface Destination Gateway Flags RefCnt Use Metric Mask ...", hexadecimal words in the
// kernel's memory order (network order as read on this machine).
std::vector<RouteRow> ParseProcNetRoute(std::string_view text) {
    std::vector<RouteRow> rows;
    ForEachLine(text, [&](std::string_view line) {
        std::vector<std::string_view> f = Fields(line);
        if (f.size() < 8) return;
        RouteRow row;
        // The heading has enough columns but fails here: "Destination" begins with the hexadecimal
        // digits D and e, then stops at s. On a little-endian machine 0001A8C0 is stored as the
        // bytes C0 A8 01 00, that is 192.168.1.0.
        if (!Number(f[1], row.destination, 16) || !Number(f[3], row.flags, 16) ||
            !Number(f[6], row.metric, 10) || !Number(f[7], row.mask, 16))
            return;
        row.interface = std::string(f[0]);
        rows.push_back(std::move(row));
    });
    return rows;
}

// "  eth0: rx_bytes rx_packets ... (8 receive columns) tx_bytes ..."
std::vector<CounterRow> ParseProcNetDev(std::string_view text) {
    std::vector<CounterRow> rows;
    ForEachLine(text, [&](std::string_view line) {
        // The heading lines have no colon and drop out here. Splitting at the colon also copes
        // with a counter that follows it without a blank, as in "eth0:123".
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) return;
        std::vector<std::string_view> name = Fields(line.substr(0, colon));
        std::vector<std::string_view> f = Fields(line.substr(colon + 1));
        // Nine columns are needed because the sent bytes, f[8], come right after the eight receive
        // columns.
        if (name.size() != 1 || f.size() < 9) return;
        CounterRow row;
        if (!Number(f[0], row.receivedOctets, 10) || !Number(f[8], row.sentOctets, 10)) return;
        row.interface = std::string(name[0]);
        rows.push_back(std::move(row));
    });
    return rows;
}

// `routes` is replaced only when the file could be read; on false the caller's rows stay as they
// were. True with no rows means an empty table.
bool SystemLinkTables::ReadRoutes(std::vector<RouteRow>& routes) {
    std::string text;
    if (!ReadFile(m_procRoot + "/net/route", text)) return false;
    routes = ParseProcNetRoute(text);
    return true;
}

std::vector<CounterRow> SystemLinkTables::ReadCounters() {
    std::string text;
    if (!ReadFile(m_procRoot + "/net/dev", text)) return {};
    return ParseProcNetDev(text);
}

std::vector<AddressRow> SystemLinkTables::ReadAddresses() {
    return m_addresses ? m_addresses() : SystemAddresses();
}

uint64_t SystemLinkTables::ReadSpeed(const std::string& interface) {
    return m_speed ? m_speed(interface) : EthtoolSpeed(interface);
}
