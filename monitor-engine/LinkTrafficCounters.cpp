/*
 * Finds the first default route in the kernel's tables, then looks up the byte counters and speed
 * of its interface. ReadLinkCounters goes through FindDefaultRoute, so both calls share the
 * remembered interface and its first-seen time, and either may restart the route's age.
 */
#include "monitor-engine/LinkTrafficCounters.h"

#include <algorithm>
#include <limits>

CLinkTrafficCounters::CLinkTrafficCounters(std::unique_ptr<ILinkTables> tables,
                                           std::shared_ptr<ILinkClock> clock)
    : m_tables(std::move(tables)), m_clock(std::move(clock)) {}

bool CLinkTrafficCounters::FindDefaultRoute(Route& route) {
    std::vector<RouteRow> routes;
    m_tables->ReadRoutes(routes);
    auto found = std::find_if(routes.begin(), routes.end(),
                              [](const RouteRow& row) { return row.destination == 0 && row.mask == 0; });
    int64_t now = m_clock->NowMs();
    std::string interface = found == routes.end() ? std::string() : found->interface;
    // A route that went away, or moved to another interface, is a new route.
    if (interface != m_routeInterface) {
        m_routeInterface = interface;
        m_firstSeenMs = now;
    }
    if (interface.empty()) return false;
    route.interfaceName = interface;
    // The age runs from the first call that saw this interface, not from the route's creation:
    // 2500 ms gives 2.
    route.ageSeconds = static_cast<int32_t>(
        std::min<int64_t>((now - m_firstSeenMs) / 1000, std::numeric_limits<int32_t>::max()));
    return true;
}

ITrafficCounters::Counters CLinkTrafficCounters::ReadLinkCounters(bool) {
    Counters counters;
    Route route;
    if (!FindDefaultRoute(route)) return counters;
    counters.interfaceName = route.interfaceName;
    counters.routeAge = route.ageSeconds;
    for (const CounterRow& row : m_tables->ReadCounters()) {
        if (row.interface != route.interfaceName) continue;
        counters.received = row.receivedOctets;
        counters.sent = row.sentOctets;
        break;
    }
    uint64_t speed = m_tables->ReadSpeed(route.interfaceName);
    // Capped before the narrowing cast: a speed of 5000000000 is reported as 2147483647 and does
    // not wrap.
    counters.speed = static_cast<int32_t>(std::min<uint64_t>(speed, std::numeric_limits<int32_t>::max()));
    return counters;
}
