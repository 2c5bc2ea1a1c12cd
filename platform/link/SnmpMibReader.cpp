/*
 * Answers which interface carries the default route, with its counters, speed and address, from
 * the tables given at construction. The default-route record is kept under m_mutex and reused for
 * a short time, so frequent callers do not read the system each time. The other queries read the
 * tables afresh on each call.
 */
#include "platform/link/SnmpMibReader.h"

#include <limits>

CSnmpMibReader::CSnmpMibReader()
    : CSnmpMibReader(std::make_unique<SystemLinkTables>(), std::make_shared<SteadyLinkClock>()) {}

CSnmpMibReader::CSnmpMibReader(std::unique_ptr<ILinkTables> tables, std::shared_ptr<ILinkClock> clock)
    : m_tables(std::move(tables)), m_clock(std::move(clock)) {
    std::vector<RouteRow> routes;
    // The rows are dropped; what counts is whether the route table can be read at all.
    m_usable = m_tables->ReadRoutes(routes);
}

std::string CSnmpMibReader::IpAddressToText(uint32_t address) {
    const auto* b = reinterpret_cast<const uint8_t*>(&address);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
           std::to_string(b[3]);
}

std::optional<AddressRow> CSnmpMibReader::FirstAddress(const std::vector<AddressRow>& rows,
                                                       const std::string& interface) const {
    for (const AddressRow& row : rows)
        if (row.interface == interface) return row;
    return std::nullopt;
}

std::optional<CSnmpInterfaceInfo> CSnmpMibReader::GetDefaultRouteInterface(bool presenceOnly) {
    // Held during the reading too, so a second caller waits and can then reuse the fresh record.
    std::lock_guard lock(m_mutex);
    // An unreadable table gives an empty record, while no value means that there is no default
    // route.
    if (!m_usable) return CSnmpInterfaceInfo{};
    int64_t now = m_clock->NowMs();
    if (m_queried && now - m_lastQueryMs < kReuseMs) {
        // A reading without a default route stands for its 5 s too: answering the stored record
        // would count a machine without a route as online.
        if (!m_lastFoundRoute) return std::nullopt;
        // A full record also serves a presence query, but not the reverse: after a presence-only
        // reading, a full query reads again even within the time.
        if ((!m_record.description.empty() && m_lastFull) || presenceOnly) return m_record;
    }
    m_queried = true;
    m_lastQueryMs = now;
    m_lastFull = !presenceOnly;
    std::vector<RouteRow> routes;
    m_tables->ReadRoutes(routes);
    // The first row with destination 0 wins, in the kernel's order; metrics are not compared. The
    // pointer is into routes, which must not change from here on.
    const RouteRow* route = nullptr;
    for (const RouteRow& r : routes)
        if (r.destination == 0 && !route) route = &r;
    m_lastFoundRoute = route != nullptr;
    if (!route) return std::nullopt;
    m_record.routeAge = 0;  // the kernel keeps no age
    // The details are those of the last full reading and may be old, so the caller should rely
    // only on there being a record.
    if (presenceOnly) return m_record;

    CSnmpInterfaceInfo info;
    info.description = route->interface;
    for (const CounterRow& c : m_tables->ReadCounters()) {
        if (c.interface != route->interface) continue;
        // Keeps the low 32 bits, so the counter wraps: 4294967301 octets become 5. Differences
        // between readings have to allow for that.
        info.receivedOctets = static_cast<uint32_t>(c.receivedOctets);
        info.sentOctets = static_cast<uint32_t>(c.sentOctets);
        break;
    }
    uint64_t speed = m_tables->ReadSpeed(route->interface);
    // Capped rather than wrapped: 10000000000 bits per second is given as 4294967295.
    info.speed = static_cast<uint32_t>(std::min<uint64_t>(speed, std::numeric_limits<uint32_t>::max()));
    if (std::optional<AddressRow> a = FirstAddress(m_tables->ReadAddresses(), route->interface)) {
        info.address = a->address;
        info.addressText = IpAddressToText(a->address);
        info.mask = a->mask;
        info.maskText = IpAddressToText(a->mask);
    }
    m_record = info;
    return m_record;
}

// Any default route will do, not just the first, but only the first address of its interface is
// compared. The comparison is by text, so the address must be in the form IpAddressToText writes,
// without leading zeros.
bool CSnmpMibReader::IsOnDefaultRouteInterface(const std::string& address) {
    if (!m_usable) return false;
    std::vector<RouteRow> routes;
    if (!m_tables->ReadRoutes(routes)) return false;
    std::vector<AddressRow> addresses = m_tables->ReadAddresses();
    for (const RouteRow& route : routes) {
        if (route.destination != 0) continue;
        std::optional<AddressRow> first = FirstAddress(addresses, route.interface);
        if (first && IpAddressToText(first->address) == address) return true;
    }
    return false;
}

// Gives one record per address, so an interface with two addresses appears twice. Counters and
// speed are not filled in.
std::vector<CSnmpInterfaceInfo> CSnmpMibReader::GetAddresses() {
    std::vector<CSnmpInterfaceInfo> records;
    for (const AddressRow& row : m_tables->ReadAddresses()) {
        CSnmpInterfaceInfo info;
        info.description = row.interface;
        info.address = row.address;
        info.addressText = IpAddressToText(row.address);
        info.mask = row.mask;
        info.maskText = IpAddressToText(row.mask);
        records.push_back(std::move(info));
    }
    return records;
}
