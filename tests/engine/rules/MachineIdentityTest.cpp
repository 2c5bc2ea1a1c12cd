/*
 * Checks how the machine learns its own addresses, name servers and name. CMachineIdentity draws
 * its facts from replaceable source functions, and FakeMachine supplies canned ones, so the
 * expected answers don't depend on the computer running the tests. The route table names the
 * interface with the default route, and that interface's addresses count as external; the others
 * are the LAN side. The last test uses the system's real sources and therefore asks only what
 * holds on any machine.
 */
#include "engine/rules/MachineIdentity.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The layout of Linux's /proc/net/route: tab-separated columns, with addresses in hexadecimal and
// their bytes reversed on little-endian machines.
constexpr const char* kRouteTitles =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// A machine with a LAN card (eth1, two addresses), an Internet card (eth0) and loopback.
CMachineIdentity::Sources FakeMachine(std::string hostName = "gateway", std::string resolved = "127.0.1.1") {
    CMachineIdentity::Sources sources;
    // Each entry is interface, address and whether it is loopback.
    sources.addresses = [] {
        return std::vector<CMachineIdentity::InterfaceAddress>{{"lo", "127.0.0.1", true},
                                                               {"eth0", "203.0.113.5", false},
                                                               {"eth1", "192.168.0.1", false},
                                                               {"eth1", "192.168.1.1", false}};
    };
    sources.routeTable = [] {
        return std::string(kRouteTitles) +
               "eth1\t0000A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
               "eth0\t00000000\t017100CB\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
    };
    sources.resolverConf = [] { return std::string("nameserver 203.0.113.53\n"); };
    // The strings are captured by value because the sources are called after this function has
    // returned.
    sources.hostName = [hostName] { return hostName; };
    sources.resolve = [resolved](const std::string&) { return resolved; };
    return sources;
}

}  // namespace

TEST(MachineIdentity, DefaultRouteInterfaceIsTheUpDefaultWithTheLowestMetric) {
    struct Case {
        // In the second case wlan0 comes first with metric 600 and eth0 second with 100; eth0
        // wins, so the order of the rows doesn't decide. In the third the flags are 0002, without
        // the lowest bit, which marks a route as up.
        std::string rows;
        std::string interface;
    } cases[] = {
        {"eth0\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n", "eth0"},
        {"wlan0\t00000000\t0100A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
         "eth0\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
         "eth0"},
        {"eth0\t00000000\t0100A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n", ""},  // not up
        {"eth0\t0000A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n", ""},    // a network route
        {"", ""},
        {"garbage\n", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMachineIdentity::DefaultRouteInterface(kRouteTitles + c.rows), c.interface) << c.rows;
    // Even the title line is missing here; the answer is still an empty name.
    EXPECT_EQ(CMachineIdentity::DefaultRouteInterface(""), "");
}

TEST(MachineIdentity, NameServersEachOnceInOrderIPv4Only) {
    EXPECT_EQ(CMachineIdentity::ParseNameServers("# generated\n"
                                                 "search example.org\n"
                                                 "nameserver 192.168.0.1\n"
                                                 "  nameserver   8.8.8.8  # second\n"
                                                 "nameserver 192.168.0.1\n"
                                                 "nameserver 2001:db8::1\n"
                                                 "nameserver\n"
                                                 "options edns0\n"
                                                 "nameserver 127.0.0.53\n"),
              (std::vector<std::string>{"192.168.0.1", "8.8.8.8", "127.0.0.53"}));
    EXPECT_TRUE(CMachineIdentity::ParseNameServers("").empty());
}

TEST(MachineIdentity, OwnAddressesLanFirstAndTheirSides) {
    CMachineIdentity machine(FakeMachine());
    EXPECT_EQ(machine.GetLocalAddresses(false),
              (std::vector<std::string>{"203.0.113.5", "192.168.0.1", "192.168.1.1"}));
    // The external address goes last, and the two eth1 addresses come in the reverse of interface
    // order. Loopback is in neither list.
    EXPECT_EQ(machine.GetLocalAddresses(true),
              (std::vector<std::string>{"192.168.1.1", "192.168.0.1", "203.0.113.5"}));
    EXPECT_TRUE(machine.IsExternalAddress("203.0.113.5"));
    EXPECT_FALSE(machine.IsExternalAddress("192.168.0.1"));
    EXPECT_FALSE(machine.IsExternalAddress("127.0.0.1"));
    EXPECT_EQ(machine.GetDnsServers(), (std::vector<std::string>{"203.0.113.53"}));
}

TEST(MachineIdentity, LocalAddresses) {
    CMachineIdentity machine(FakeMachine());
    for (const char* local : {"127.0.0.1", "127.0.1.1", "127.255.255.254", "192.168.0.1", "203.0.113.5"})
        EXPECT_TRUE(machine.IsLocalAddress(local)) << local;
    for (const char* other : {"192.168.0.2", "128.0.0.1", "localhost", "", "127.0.0"})
        EXPECT_FALSE(machine.IsLocalAddress(other)) << other;

    CMachineIdentity::Sources none = FakeMachine();
    none.addresses = [] { return std::vector<CMachineIdentity::InterfaceAddress>{}; };
    CMachineIdentity bare(none);
    EXPECT_TRUE(bare.IsLocalAddress("127.0.0.1"));
    EXPECT_FALSE(bare.IsLocalAddress("192.168.0.1"));
}

// The proxies' guard asks whether a destination is the machine itself: an interface that came up
// after the first look (a LAN card, a dial-up link) must count.
TEST(MachineIdentity, OwnAddressNowSeesInterfacesThatCameLater) {
    // Shared with the source function below, so an interface pushed later is visible to a machine
    // that already exists.
    auto up = std::make_shared<std::vector<CMachineIdentity::InterfaceAddress>>(
        std::vector<CMachineIdentity::InterfaceAddress>{{"lo", "127.0.0.1", true}});
    CMachineIdentity::Sources sources = FakeMachine();
    sources.addresses = [up] { return *up; };
    CMachineIdentity machine(sources);
    // Makes the machine look at its interfaces before the new one appears; without this first
    // question the later check would not show that IsOwnAddressNow looks again.
    EXPECT_FALSE(machine.IsLocalAddress("10.77.0.1"));
    up->push_back({"veth0", "10.77.0.1", false});
    EXPECT_TRUE(machine.IsOwnAddressNow("10.77.0.1"));
    // StaysOnMachine is static and sees no interfaces, so it goes by the value alone: a first
    // number of 127 or 0.
    for (const char* stays : {"127.0.0.1", "127.9.8.7", "0.0.0.0", "0.1.2.3"}) {
        EXPECT_TRUE(CMachineIdentity::StaysOnMachine(stays)) << stays;
        EXPECT_TRUE(machine.IsOwnAddressNow(stays)) << stays;
    }
    for (const char* other : {"10.77.0.2", "128.0.0.1", "1.0.0.0", "localhost", "", "127.1"}) {
        EXPECT_FALSE(CMachineIdentity::StaysOnMachine(other)) << other;
        EXPECT_FALSE(machine.IsOwnAddressNow(other)) << other;
    }
}

TEST(MachineIdentity, ComputerIdentity) {
    struct Case {
        std::string hostName;
        std::string resolved;
        std::string name;
        std::string address;
    } cases[] = {
        {"a-rather-long-host-name.example.org", "192.168.0.1", "a-rather-long-host-name.example.org",
         "192.168.0.1"},
        {"gateway", "127.0.1.1", "gateway", "192.168.1.1"},  // Debian's loopback entry: a LAN address instead
        {"gateway", "", "localhost", "127.0.0.1"},
        {"", "192.168.0.1", "localhost", "127.0.0.1"},
    };
    for (const Case& c : cases) {
        CMachineIdentity machine(FakeMachine(c.hostName, c.resolved));
        // Must run before the two getters are asked for its results.
        machine.FindComputerIdentity();
        EXPECT_EQ(machine.GetComputerName(), c.name) << c.hostName;
        EXPECT_EQ(machine.GetComputerAddress(), c.address) << c.hostName;
    }
}

TEST(MachineIdentity, TheSystemAnswersForItsLoopback) {
    CMachineIdentity machine;
    EXPECT_TRUE(machine.IsLocalAddress("127.0.0.1"));
    // The real addresses are unknown, and there may be none, so the check is that the answers
    // agree with each other.
    for (const std::string& address : machine.GetLocalAddresses(true)) {
        EXPECT_TRUE(machine.IsLocalAddress(address)) << address;
        EXPECT_TRUE(machine.IsOwnAddressNow(address)) << address;
    }
    EXPECT_FALSE(machine.IsOwnAddressNow("192.0.2.1"));  // a documentation address
}
