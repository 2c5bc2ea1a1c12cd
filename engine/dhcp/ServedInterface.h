// Which of the machine's interfaces a DHCP service answers on.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/link/LinkTables.h"

namespace dhcp {

// With a listen address, the interface holding it (so that two services on two LANs each serve their
// own); without one, the first interface that is neither loopback nor the Internet side (the one
// carrying the default route). None when no interface qualifies: then nothing is answered.
std::optional<AddressRow> ChooseServedInterface(const std::vector<AddressRow>& addresses,
                                                const std::vector<RouteRow>& routes,
                                                const std::string& listenAddress);

}  // namespace dhcp
