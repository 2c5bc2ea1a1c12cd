/*
 * Picks one address row, or none: a listen address is matched exactly and never falls back to the
 * automatic choice, which takes the first suitable row in table order.
 */
#include "engine/dhcp/ServedInterface.h"

#include <arpa/inet.h>

#include <algorithm>

namespace dhcp {

namespace {

bool IsLoopback(uint32_t address) {
    return (ntohl(address) >> 24) == 127;
}

bool CarriesDefaultRoute(const std::string& interface, const std::vector<RouteRow>& routes) {
    return std::any_of(routes.begin(), routes.end(), [&](const RouteRow& route) {
        // Destination and mask both zero match every address, which makes a route the default one.
        return route.destination == 0 && route.mask == 0 && route.interface == interface;
    });
}

}  // namespace

std::optional<AddressRow> ChooseServedInterface(const std::vector<AddressRow>& addresses,
                                                const std::vector<RouteRow>& routes,
                                                const std::string& listenAddress) {
    if (!listenAddress.empty()) {
        in_addr wanted{};
        if (inet_pton(AF_INET, listenAddress.c_str(), &wanted) != 1) return std::nullopt;
        for (const AddressRow& row : addresses)
            if (row.address == wanted.s_addr) return row;
        return std::nullopt;
    }
    for (const AddressRow& row : addresses)
        if (!IsLoopback(row.address) && !CarriesDefaultRoute(row.interface, routes)) return row;
    return std::nullopt;
}

}  // namespace dhcp
