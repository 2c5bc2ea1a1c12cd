// Admission by IP masks, with clients that are not the engine's own computer: the test runs again
// in a network namespace of its own whose loopback carries two more subnets.
#include <gtest/gtest.h>

#include "engine/rules/IPMaskList.h"
#include "shared/records/TCPMapProxy.h"
#include "tests/engine/services/EngineUnderTest.h"

namespace {

// One test body plays two parts, told apart by this environment variable. Without it, the test
// tries out the namespace set-up, starts its own executable again inside one with the variable
// set, and judges the child by its exit status. With it, the test runs an engine with two mappings
// to the same server and connects to them from chosen source addresses, so that "served" or
// silence shows what the masks decided.
constexpr const char* kInside = "QUOBREL_IPMASK_INSIDE";

std::string ReadLogs(const std::string& folder) {
    return test::Run("cat '" + folder + "'/*.log 2>/dev/null").output;
}

TEST(IPMaskAdmissionTest, ClientsOutsideTheMasksAreRefusedAndLogged) {
    if (!getenv(kInside)) {
        char self[4096] = {};
        // readlink writes no terminator; the zeroed buffer and the byte held back keep the path a
        // proper string.
        ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
        std::string command = std::string(
            "unshare -rn sh -c 'ip link set lo up && ip addr add 10.77.0.1/24 dev lo && "
            "ip addr add 100.64.0.1/24 dev lo' 2>/dev/null");
        // The same set-up is tried alone first, so that a system which forbids it gives a skip and
        // not a failure.
        if (test::Run(command).status != 0) GTEST_SKIP() << "no network namespace for this user";
        // exec puts the test in the shell's place, so the status is the test's own.
        test::CommandResult inside =
            test::Run(std::string(kInside) +
                      "=1 unshare -rn sh -c 'ip link set lo up && ip addr add 10.77.0.1/24 dev lo && ip "
                      "addr add 100.64.0.1/24 dev lo && exec \"" +
                      self + "\" --gtest_filter=IPMaskAdmissionTest.*' 2>&1");
        EXPECT_EQ(inside.status, 0) << inside.output;
        return;
    }

    test::CEngineUnderTest engine;
    int serverPort = test::FreePort();
    // Off loopback: no service carries these clients there.
    test::CPeer server("exec socat TCP-LISTEN:" + std::to_string(serverPort) +
                       ",bind=100.64.0.1,reuseaddr,fork SYSTEM:'echo served'");
    ASSERT_TRUE(server.WaitListening(serverPort));
    auto makeMapping = [&](const char* name) {
        auto mapping = std::make_unique<CTCPMapProxy>();
        mapping->m_name = name;
        mapping->m_port = test::FreePort();
        mapping->m_bindMode = 0;  // every address
        mapping->m_remoteHost = "100.64.0.1";
        mapping->m_remotePort = serverPort;
        mapping->m_logEvents = 1;
        return mapping;
    };
    // The engine-wide list: its defaults admit the private ranges only.
    CProxy* shared = engine.Add(makeMapping("engine masks"));
    // The service's own list admits one address and replaces the engine-wide one.
    auto ownMapping = makeMapping("own masks");
    ownMapping->m_ownIpMasksOn = 1;
    static_cast<CIPMaskList*>(ownMapping->m_ipMasks.get())
        ->Add(std::make_unique<CIPMask>("10.77.0.2", "10.77.0.2"));
    // The mask goes in before this call, which takes the record over and starts its service.
    CProxy* own = engine.Add(std::move(ownMapping));
    ASSERT_TRUE(shared->m_running && own->m_running);

    struct Case {
        CProxy* service;
        const char* from;
        const char* to;
        bool served;
    };
    for (const Case& c :
         {Case{shared, "10.77.0.9", "10.77.0.1", true}, Case{shared, "100.64.0.9", "100.64.0.1", false},
          Case{own, "10.77.0.2", "10.77.0.1", true}, Case{own, "10.77.0.9", "10.77.0.1", false}}) {
        test::CommandResult result = test::Run("timeout 5 nc -s " + std::string(c.from) + " " + c.to + " " +
                                               std::to_string(c.service->m_port) + " </dev/null");
        EXPECT_EQ(result.output, c.served ? "served\n" : "") << c.service->m_name << " from " << c.from;
    }
    std::string logs = ReadLogs(engine.Root().Path() + "/Brackenfold/Data/Logs");
    EXPECT_NE(logs.find("100.64.0.9"), std::string::npos) << logs;
    EXPECT_NE(logs.find("Banned Access\tIP masks"), std::string::npos) << logs;
}

}  // namespace
