// The interface reader on fixture trees standing for /proc, on a clock moved by hand.
#include "platform/link/SnmpMibReader.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/platform/TempRoot.h"

namespace {

// Write puts these headings above the rows, as /proc does, so every tree a test writes also checks
// that a reading gets past them.
constexpr const char* kRouteHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
constexpr const char* kDevHeader =
    "Inter-|   Receive                                                |  Transmit\n"
    " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls "
    "carrier compressed\n";

uint32_t Address(const char* text) {
    return inet_addr(text);
}

class SnmpMibReaderTest : public ::testing::Test {
  protected:
    // Each call replaces both files whole. Write("", "") therefore leaves tables with headings and
    // no rows, which is not the same case as tables that do not exist. The streams are temporaries
    // and close at the end of their statement, so a reader made afterwards sees the full text.
    void Write(const std::string& routes, const std::string& dev) {
        std::filesystem::create_directories(m_root.Path() + "/net");
        std::ofstream(m_root.Path() + "/net/route") << kRouteHeader << routes;
        std::ofstream(m_root.Path() + "/net/dev") << kDevHeader << dev;
    }
    // The address source captures the fixture and copies m_addresses when it is asked, so a reader
    // must not outlive the test object, and a change to m_addresses shows at the next fresh
    // reading only.
    std::unique_ptr<CSnmpMibReader> Reader() {
        auto tables = std::make_unique<SystemLinkTables>(
            m_root.Path(),
            [this] {
                // Lets a test tell an answer from a kept reading from one that went back to the
                // system.
                ++m_addressReads;
                return m_addresses;
            },
            [](const std::string& name) {
                // 10^10 does not fit 32 bits and 10^8 does, so the name alone picks between the
                // capped and the plain speed.
                return name == "wan1" ? uint64_t{10000000000} : uint64_t{100000000};
            });
        return std::make_unique<CSnmpMibReader>(std::move(tables), m_clock);
    }

    TempRoot m_root;
    std::shared_ptr<FakeLinkClock> m_clock = std::make_shared<FakeLinkClock>();
    std::vector<AddressRow> m_addresses;
    int m_addressReads = 0;
};

TEST_F(SnmpMibReaderTest, TwoDefaultRoutesTheAddressOnTheSecond) {
    Write(
        "lan0\t0001A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
        "wan0\t00000000\t0100000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
        "wan1\t00000000\t01000B0A\t0003\t0\t0\t200\t00000000\t0\t0\t0\n",
        "  wan0: 5000000000 1 0 0 0 0 0 0 4294967297 1 0 0 0 0 0 0\n"
        "  wan1: 12 1 0 0 0 0 0 0 34 1 0 0 0 0 0 0\n");
    // wan0 gets no row on purpose, and wan1 gets two, to separate "first default route" from
    // "first default route with an address".
    m_addresses = {{"lan0", Address("192.168.1.1"), Address("255.255.255.0")},
                   {"wan1", Address("10.11.0.5"), Address("255.255.0.0")},
                   {"wan1", Address("10.11.0.6"), Address("255.255.0.0")}};
    auto reader = Reader();
    ASSERT_TRUE(reader->IsUsable());
    std::optional<CSnmpInterfaceInfo> route = reader->GetDefaultRouteInterface(false);
    ASSERT_TRUE(route);
    // The first default route, in the kernel's order; it has no address.
    EXPECT_EQ(route->description, "wan0");
    EXPECT_EQ(route->addressText, "");
    // Counters wrap at 2^32, as the table's 32-bit counters do.
    EXPECT_EQ(route->receivedOctets, static_cast<uint32_t>(5000000000u));
    // 4294967297 is 2^32 + 1, so 1 is left after the wrap; in the same way 5000000000 becomes
    // 705032704.
    EXPECT_EQ(route->sentOctets, 1u);
    EXPECT_EQ(route->speed, 100000000u);
    // The address is found on the second default route's interface, its first address only.
    EXPECT_TRUE(reader->IsOnDefaultRouteInterface("10.11.0.5"));
    EXPECT_FALSE(reader->IsOnDefaultRouteInterface("10.11.0.6"));
    EXPECT_FALSE(reader->IsOnDefaultRouteInterface("192.168.1.1"));
    // One entry for each address row, in the rows' order: wan1 appears twice and wan0 not at all.
    std::vector<CSnmpInterfaceInfo> all = reader->GetAddresses();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1].addressText, "10.11.0.5");
    EXPECT_EQ(all[1].maskText, "255.255.0.0");
    EXPECT_EQ(all[1].description, "wan1");
}

TEST_F(SnmpMibReaderTest, SpeedAboveTheTablesRangeIsCapped) {
    // The counter table has no row for wan1, and the route must be reported all the same.
    Write("wan1\t00000000\t01000B0A\t0003\t0\t0\t200\t00000000\t0\t0\t0\n", "");
    m_addresses = {{"wan1", Address("10.11.0.5"), Address("255.255.0.0")}};
    std::optional<CSnmpInterfaceInfo> route = Reader()->GetDefaultRouteInterface(false);
    ASSERT_TRUE(route);
    // Capped, unlike the byte counters: a wrapped 10000000000 would read as 1410065408, a
    // plausible but false speed.
    EXPECT_EQ(route->speed, 0xFFFFFFFFu);
    EXPECT_EQ(route->addressText, "10.11.0.5");
    EXPECT_EQ(route->maskText, "255.255.0.0");
}

TEST_F(SnmpMibReaderTest, ReadingsAreReusedForFiveSeconds) {
    Write("wan1\t00000000\t01000B0A\t0003\t0\t0\t200\t00000000\t0\t0\t0\n", "");
    m_addresses = {{"wan1", Address("10.11.0.5"), Address("255.255.0.0")}};
    auto reader = Reader();
    ASSERT_TRUE(reader->GetDefaultRouteInterface(false));
    // The count is compared with itself later, so the test does not depend on how many address
    // reads one reading takes.
    int reads = m_addressReads;
    Write("", "");  // the route goes away
    m_clock->Advance(4999);
    EXPECT_TRUE(reader->GetDefaultRouteInterface(false));
    EXPECT_TRUE(reader->GetDefaultRouteInterface(true));
    EXPECT_EQ(m_addressReads, reads);
    // 4999 + 2 = 5001 ms after the first reading, just past its life, so the table is read again
    // and the missing route shows.
    m_clock->Advance(2);
    EXPECT_FALSE(reader->GetDefaultRouteInterface(true));
}

TEST_F(SnmpMibReaderTest, NoRouteStaysNoRouteForItsFiveSeconds) {
    // The table has a row, but its destination is a subnet, so this is "no default route" and not
    // "empty table".
    Write("lan0\t0001A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n", "");
    auto reader = Reader();
    // A full read found an interface earlier...
    EXPECT_FALSE(reader->GetDefaultRouteInterface(false));
    // ...and a presence-only question within 5 s must not count the machine online.
    m_clock->Advance(1000);
    EXPECT_FALSE(reader->GetDefaultRouteInterface(true));
    EXPECT_FALSE(reader->GetDefaultRouteInterface(false));
    EXPECT_FALSE(reader->IsOnDefaultRouteInterface("192.168.1.1"));
}

TEST_F(SnmpMibReaderTest, PresenceAfterAFullReadThenRouteGoneThenBack) {
    Write("wan1\t00000000\t01000B0A\t0003\t0\t0\t200\t00000000\t0\t0\t0\n", "");
    m_addresses = {{"wan1", Address("10.11.0.5"), Address("255.255.0.0")}};
    auto reader = Reader();
    ASSERT_TRUE(reader->GetDefaultRouteInterface(false));
    Write("", "");
    m_clock->Advance(6000);
    EXPECT_FALSE(reader->GetDefaultRouteInterface(true));
    Write("wan1\t00000000\t01000B0A\t0003\t0\t0\t200\t00000000\t0\t0\t0\n", "");
    m_clock->Advance(1000);
    // Within 5 s of the reading without a route, the answer stands.
    EXPECT_FALSE(reader->GetDefaultRouteInterface(true));
    // The clock now stands at 12000 ms. The reading without a route was taken at 6000, so it still
    // answered at 7000 and has expired here; a negative answer lives as long as a positive one.
    m_clock->Advance(5000);
    EXPECT_TRUE(reader->GetDefaultRouteInterface(true));
}

TEST_F(SnmpMibReaderTest, WithoutARouteTableTheMachineCountsAsOnline) {
    // A missing table means the reader cannot know, so it answers with an interface that has no
    // name. An address question still gets a plain no, as nothing can be matched.
    auto reader = Reader();  // nothing written
    EXPECT_FALSE(reader->IsUsable());
    std::optional<CSnmpInterfaceInfo> route = reader->GetDefaultRouteInterface(true);
    ASSERT_TRUE(route);
    EXPECT_TRUE(route->description.empty());
    EXPECT_FALSE(reader->IsOnDefaultRouteInterface("10.11.0.5"));
}

TEST(LinkTableParsers, HostileLinesAreSkipped) {
    // The rows in turn: headings, a destination that is not hex, tabs alone, a good row parted by
    // spaces, too few fields, and 1FFFFFFFF, which needs 33 bits.
    std::vector<RouteRow> routes = ParseProcNetRoute(
        "Iface\tDestination\nbad\tZZZZ\t0\t0\t0\t0\t0\t0\n\t\t\n"
        "eth0 00000000 0100000A 0003 0 0 0 00000000 0 0 0\n"
        "short 00000000\n"
        "big 1FFFFFFFF 0 0 0 0 0 00000000\n");
    ASSERT_EQ(routes.size(), 1u);
    EXPECT_EQ(routes[0].interface, "eth0");
    // The rows in turn: too few numbers to reach the ninth, no name, a name with a space, and a
    // ninth number of 2^64, one more than 64 bits hold. The good row has no space after its colon
    // and no line end.
    std::vector<CounterRow> counters = ParseProcNetDev(
        "x: 1 2 3\n"
        ": 1 2 3 4 5 6 7 8 9\n"
        "a b: 1 2 3 4 5 6 7 8 9\n"
        "lo: 18446744073709551615 0 0 0 0 0 0 0 18446744073709551616 0\n"
        "eth0:7 0 0 0 0 0 0 0 9 0");
    ASSERT_EQ(counters.size(), 1u);
    EXPECT_EQ(counters[0].interface, "eth0");
    EXPECT_EQ(counters[0].receivedOctets, 7u);
    EXPECT_EQ(counters[0].sentOctets, 9u);
}

}  // namespace
