// UDP port mappings end to end: each sender gets its own outgoing socket, its answers and its own
// idle time-out.
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

#include "engine/services/ConnectionLoop.h"
#include "shared/records/UDPMapProxy.h"
#include "tests/engine/services/EngineUnderTest.h"

namespace {

class UDPMapTest : public test::CEngineSuite {
  protected:
    static CProxy* Map(int remotePort, int idleMs = 60000) {
        auto mapping = LoopbackMapping<CUDPMapProxy>(test::FreePort(SOCK_DGRAM), remotePort);
        mapping->m_idleTimeOut = idleMs;
        return s_engine->Add(std::move(mapping));
    }
};

// The system's ports for sockets that bind none, narrowed for one test (in the test's own network)
// and set back after it.
class CEphemeralPorts {
  public:
    CEphemeralPorts(int low, int high) {
        std::getline(std::ifstream(kPath), m_before);
        m_set = Write(std::to_string(low) + " " + std::to_string(high));
    }
    ~CEphemeralPorts() {
        if (m_set) Write(m_before);
    }
    bool IsSet() const { return m_set; }

  private:
    static constexpr const char* kPath = "/proc/sys/net/ipv4/ip_local_port_range";
    static bool Write(const std::string& range) {
        std::ofstream file(kPath);
        file << range << std::endl;
        return file.good();
    }
    std::string m_before;
    bool m_set = false;
};

// The echo keeps one socket: a forking socat server refuses datagrams while it rebinds.
TEST_F(UDPMapTest, TwoClientsGetTheirOwnAnswers) {
    test::CUdpEcho echo;
    CProxy* map = Map(echo.Port());
    ASSERT_TRUE(map->m_running);
    std::string client = "socat -t 1 - UDP4:127.0.0.1:" + std::to_string(map->m_port);
    test::CommandResult both = test::Run("(printf first | " + client + " > '" + s_engine->Root().Path() +
                                         "/first') & printf second | " + client + "; wait; cat '" +
                                         s_engine->Root().Path() + "/first'");
    EXPECT_EQ(both.output, "secondfirst");
}

TEST_F(UDPMapTest, EveryDatagramIsBookedToTheSendersUser) {
    test::CUdpEcho echo;
    CProxy* map = Map(echo.Port());
    auto booked = [](CUser::AccountingItem item) { return Booked(item); };
    uint64_t before[] = {booked(CUser::kBytesFromClient), booked(CUser::kBytesToServer),
                         booked(CUser::kBytesFromServer), booked(CUser::kBytesToClient)};
    test::CommandResult result = test::Run(
        "printf 'twelve bytes' | socat -t 1 - UDP4:127.0.0.1:" + std::to_string(map->m_port) +
        "; printf '|'; printf 'and five' | socat -t 1 - UDP4:127.0.0.1:" + std::to_string(map->m_port));
    EXPECT_EQ(result.output, "twelve bytes|and five");
    CUser::AccountingItem items[] = {CUser::kBytesFromClient, CUser::kBytesToServer, CUser::kBytesFromServer,
                                     CUser::kBytesToClient};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(test::WaitFor([&] { return booked(items[i]) - before[i] == 20; })) << i;
}

// The service's user selection leaves the sender's user out: nothing is relayed, and the session
// ends on its own.
TEST_F(UDPMapTest, RefusedSenderGetsNoAnswerAndItsSessionEnds) {
    test::CUdpEcho echo;
    auto mapping = LoopbackMapping<CUDPMapProxy>(test::FreePort(SOCK_DGRAM), echo.Port());
    mapping->m_idleTimeOutOn = 0;
    mapping->m_users.m_everyone = 0;
    CProxy* map = s_engine->Add(std::move(mapping));
    size_t threads = test::ThreadCount();
    test::CommandResult result =
        test::Run("printf refused | socat -t 1 - UDP4:127.0.0.1:" + std::to_string(map->m_port));
    EXPECT_EQ(result.output, "");
    EXPECT_TRUE(test::WaitFor([&] { return test::ThreadCount() <= threads; }, 6000)) << test::ThreadCount();
}

// A session ends before its answer, which then comes to the port that session had. With a single
// port for new sockets, the next sender's session could only have that one: the late answer must
// not reach that sender.
TEST_F(UDPMapTest, LateAnswerOfAnEndedSessionReachesNoOtherSender) {
    test::CUdpEcho echo(3000);
    CProxy* map = Map(echo.Port(), 500);
    ASSERT_TRUE(map->m_running);
    // Bound before the range narrows.
    test::CUdpClient first(map->m_port), second(map->m_port);
    int only = test::FreePort(SOCK_DGRAM);
    CEphemeralPorts ports(only, only);
    if (!ports.IsSet()) GTEST_SKIP() << "the port range cannot be narrowed here";
    ASSERT_TRUE(first.Send("first"));
    ASSERT_TRUE(test::WaitFor([&] { return echo.Received() == 1; }));
    // Its idle time-out closed it, and its port is free, well before the answer is due.
    auto isFree = [only] {
        int probe = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(only));
        bool free = bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(probe);
        return free;
    };
    ASSERT_TRUE(test::WaitFor(isFree, 2500));
    // Asked again and again, so that its own session stays while its answer is on the way.
    std::string answer;
    for (int i = 0; i < 200 && answer.empty(); ++i) {
        ASSERT_TRUE(second.Send("second"));
        answer = second.Next(100);
    }
    EXPECT_EQ(answer, "second");
    EXPECT_EQ(first.Next(0), "");
}

TEST_F(UDPMapTest, MappingWithoutRemoteHostDoesNotStart) {
    auto mapping = std::make_unique<CUDPMapProxy>();
    mapping->m_port = test::FreePort(SOCK_DGRAM);
    EXPECT_FALSE(s_engine->Add(std::move(mapping))->m_running);
}

TEST_F(UDPMapTest, SessionsFromAThousandSourcePortsEndOnTheirIdleTimeOut) {
    constexpr int kSenders = 1000;
    test::CUdpEcho echo;
    CProxy* map = Map(echo.Port(), 3000);
    ASSERT_TRUE(map->m_running);
    size_t threads = test::ThreadCount(), descriptors = test::DescriptorCount();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(map->m_port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Five client addresses, each under the bound of sessions one client may hold at once.
    constexpr int kSendersPerAddress = 200;
    std::vector<int> senders;
    for (int i = 0; i < kSenders; ++i) {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in own{};
        own.sin_family = AF_INET;
        own.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1 + static_cast<uint32_t>(i / kSendersPerAddress));
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&own), sizeof own), 0);
        connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        std::string text = std::to_string(i);
        ASSERT_EQ(send(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
        senders.push_back(fd);
    }
    // The burst comes faster than the mapping makes sessions: datagrams beyond an address's share
    // of a full batch are dropped, and that address is filtered a while. Senders without an answer
    // ask again, as UDP clients do.
    std::vector<bool> answered(kSenders, false);
    int missing = kSenders;
    auto lastAsked = std::chrono::steady_clock::now();
    auto giveUp = lastAsked + std::chrono::seconds(15);
    size_t peak = 0;
    while (missing > 0 && std::chrono::steady_clock::now() < giveUp) {
        peak = std::max(peak, test::ThreadCount());
        std::vector<pollfd> waits;
        for (int i = 0; i < kSenders; ++i)
            if (!answered[static_cast<size_t>(i)])
                waits.push_back({senders[static_cast<size_t>(i)], POLLIN, 0});
        poll(waits.data(), waits.size(), 20);
        bool askAgain = std::chrono::steady_clock::now() - lastAsked > std::chrono::milliseconds(300);
        if (askAgain) lastAsked = std::chrono::steady_clock::now();
        for (int i = 0; i < kSenders; ++i) {
            if (answered[static_cast<size_t>(i)]) continue;
            int fd = senders[static_cast<size_t>(i)];
            char buffer[64];
            ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            std::string text = std::to_string(i);
            if (n > 0) {
                EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), text);
                answered[static_cast<size_t>(i)] = true;
                --missing;
            } else if (askAgain) {
                send(fd, text.data(), text.size(), 0);
            }
        }
    }
    ASSERT_EQ(missing, 0);
    // A session per sender, all of them on a few loop threads, no more than the CPUs.
    EXPECT_LE(peak, threads + CConnectionLoop::MaxLoops());
    EXPECT_TRUE(test::WaitFor([&] { return test::ThreadCount() <= threads; }, 15000)) << test::ThreadCount();
    for (int fd : senders)
        close(fd);
    EXPECT_TRUE(test::WaitFor([&] { return test::DescriptorCount() <= descriptors; }, 5000))
        << test::DescriptorCount() << " > " << descriptors;
}

}  // namespace
