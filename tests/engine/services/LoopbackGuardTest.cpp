// Where a LAN client's connection out may go: off the machine's loopback and the engine's own
// services unless the client is the machine itself. A refusal reaches the user's audit file.
#include <gtest/gtest.h>

#include <string>

#include "engine/services/ProxyConnection.h"
#include "engine/services/ProxyServerSocket.h"
#include "engine/services/TCPMapService.h"
#include "shared/records/LogEvent.h"
#include "shared/records/TCPMapProxy.h"
#include "tests/engine/services/FakeContexts.h"

namespace {

constexpr const char* kLanClient = "192.168.7.20";
constexpr const char* kMachine = "192.168.7.1";

TEST(LoopbackGuardTest, RefusesTheMachineToLanClientsOnly) {
    struct {
        const char* client;
        const char* target;
        UINT port;
        bool allowed;
    } cases[] = {
        {kLanClient, "203.0.113.5", 80, true},  // the Internet
        {kLanClient, kMachine, 80, true},       // the machine, where no service of ours listens
        {kLanClient, kMachine, 913, false},     // the machine's configuration port
        {kLanClient, "127.0.0.1", 25, false},   // the machine's loopback
        {kLanClient, "127.9.9.9", 25, false},  {kMachine, "127.0.0.1", 25, true},  // the machine itself may
        {kMachine, kMachine, 913, true},
    };
    for (const auto& c : cases) {
        test::FakeContexts fakes;
        fakes.access.localAddresses = {kMachine};
        fakes.access.ownServices = {{kMachine, 913}};
        CTCPMapProxy record;
        CTCPMapService service(record, fakes.Context());
        CProxyConnection connection(nullptr, &service);
        connection.m_clientAddress = c.client;
        connection.SetUserName("ann");

        EXPECT_EQ(connection.GetServerSocket()->MayReach(c.target, c.port), c.allowed)
            << c.client << " to " << c.target;
        std::vector<test::LoggedEvent> audited;
        if (!c.allowed)
            audited.push_back(
                {"ann", c.client, kLogBannedAccess, std::string(c.target) + ":" + std::to_string(c.port)});
        EXPECT_EQ(fakes.log.audited, audited) << c.client << " to " << c.target;
        EXPECT_EQ(connection.m_number, 1u) << "numbered by the accounting context";
    }
}

}  // namespace
