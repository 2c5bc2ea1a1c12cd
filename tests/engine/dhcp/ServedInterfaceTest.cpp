// The served interface: the one holding the listen address, else the first LAN-side one.
#include "engine/dhcp/ServedInterface.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace {

// Leaves the address in network order, the form in which the address and route rows hold it.
uint32_t Net(const char* dotted) {
    in_addr address{};
    inet_pton(AF_INET, dotted, &address);
    return address.s_addr;
}

AddressRow Row(const char* interface, const char* address, const char* mask) {
    return {interface, Net(address), Net(mask)};
}

TEST(ServedInterfaceTest, ChoosesByListenAddressElseFirstLanInterface) {
    // The order of the rows matters, since the first suitable one is taken: wan0 stands before
    // lan0, so it has to be ruled out by its route and not by its place.
    const std::vector<AddressRow> twoLans{
        Row("lo", "127.0.0.1", "255.0.0.0"), Row("wan0", "203.0.113.9", "255.255.255.0"),
        Row("lan0", "192.168.7.1", "255.255.255.0"), Row("lan1", "10.1.0.1", "255.255.0.0")};
    // Destination 0 with mask 0 is the default route, which marks wan0 as the Internet side. The
    // second route covers only its own subnet and marks nothing.
    const std::vector<RouteRow> defaultViaWan{{"wan0", 0, 0, 3, 0},
                                              {"lan0", Net("192.168.7.0"), Net("255.255.255.0"), 1, 0}};
    // A listen address that no interface holds, or that does not parse, yields none; there is no
    // falling back to the first LAN. Names do not count either: without a default route, wan0 is
    // served like any other interface.
    struct Case {
        const char* what;
        std::vector<AddressRow> addresses;
        std::vector<RouteRow> routes;
        std::string listenAddress;
        const char* served;  // null: none
    } cases[] = {
        {"all addresses: the first LAN side", twoLans, defaultViaWan, "", "lan0"},
        {"bound to the second LAN", twoLans, defaultViaWan, "10.1.0.1", "lan1"},
        {"bound to an address the machine lacks", twoLans, defaultViaWan, "10.9.9.9", nullptr},
        {"bound to a text that is no address", twoLans, defaultViaWan, "lan0", nullptr},
        {"no default route: the first not loopback", twoLans, {}, "", "wan0"},
        {"only loopback and the Internet side", {twoLans[0], twoLans[1]}, defaultViaWan, "", nullptr},
        {"any 127 address is loopback", {Row("lo", "127.0.1.1", "255.0.0.0")}, {}, "", nullptr},
    };
    for (const Case& c : cases) {
        auto served = dhcp::ChooseServedInterface(c.addresses, c.routes, c.listenAddress);
        // Rows that expect no interface end here, because there is no result to read a name from.
        if (!c.served) {
            EXPECT_FALSE(served) << c.what;
            continue;
        }
        ASSERT_TRUE(served) << c.what;
        EXPECT_EQ(served->interface, c.served) << c.what;
    }
}

}  // namespace
