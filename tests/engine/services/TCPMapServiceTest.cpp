// TCP port mappings end to end: real clients and servers on loopback through the engine.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/services/ConnectionLoop.h"
#include "platform/PipePool.h"
#include "shared/records/TCPMapProxy.h"
#include "shared/records/TCPRangeMapProxy.h"
#include "shared/socketcore/SocketHostNames.h"
#include "tests/engine/services/EngineUnderTest.h"
#include "tests/platform/PipeEnds.h"

namespace {

class TCPMapTest : public test::CEngineSuite {
  protected:
    static std::unique_ptr<CTCPMapProxy> Mapping(int remotePort, int localPort = test::FreePort()) {
        return LoopbackMapping<CTCPMapProxy>(localPort, remotePort);
    }
    static CProxy* Map(int remotePort) { return s_engine->Add(Mapping(remotePort)); }
    static std::string Port(const CProxy* proxy) { return std::to_string(proxy->m_port); }
};

TEST_F(TCPMapTest, CurlThroughAMappingGetsTheFileUnchanged) {
    std::string folder = s_engine->Root().Path() + "/www";
    test::Run("mkdir -p '" + folder + "' && head -c 3000000 /dev/urandom > '" + folder + "/blob'");
    int serverPort = test::FreePort();
    test::CPeer server("exec python3 -m http.server " + std::to_string(serverPort) +
                       " --bind 127.0.0.1 --directory '" + folder + "' 2>/dev/null");
    ASSERT_TRUE(server.WaitListening(serverPort));
    // The remote host by address, and by a name that is resolved ahead, off the loop.
    for (const char* remote : {"127.0.0.1", "localhost"}) {
        CSocketHostNames::Clear();
        std::unique_ptr<CTCPMapProxy> mapping = Mapping(serverPort);
        mapping->m_remoteHost = remote;
        CProxy* map = s_engine->Add(std::move(mapping));
        ASSERT_TRUE(map->m_running) << remote;
        test::CommandResult result = test::Run("curl -s --max-time 20 http://127.0.0.1:" + Port(map) +
                                               "/blob | cmp - '" + folder + "/blob' && echo same");
        EXPECT_EQ(result.output, "same\n") << remote;
    }
}

// The client sends its whole request and closes its sending side; the server answers only once it
// has seen the end, and the answer (large enough to keep the relay busy) still comes back whole.
// Every byte is booked to the client's user.
TEST_F(TCPMapTest, HalfClosedClientGetsTheWholeAnswerAndEveryByteIsBooked) {
    std::string request = s_engine->Root().Path() + "/request";
    test::Run("head -c 1000000 /dev/urandom > '" + request + "'");
    std::string expected = test::Run("sha256sum < '" + request + "'").output;
    // By a name too: the client has sent everything and closed its side while the name is resolved.
    for (const char* remote : {"127.0.0.1", "localhost"}) {
        int serverPort = test::FreePort();
        // socat ends a transfer half a second after one direction ends unless told to wait longer.
        test::CPeer server("exec socat -t 60 TCP-LISTEN:" + std::to_string(serverPort) +
                           ",bind=127.0.0.1,reuseaddr SYSTEM:'sha256sum; head -c 100000000 /dev/zero'");
        ASSERT_TRUE(server.WaitListening(serverPort));
        CSocketHostNames::Clear();
        std::unique_ptr<CTCPMapProxy> mapping = Mapping(serverPort);
        mapping->m_remoteHost = remote;
        CProxy* map = s_engine->Add(std::move(mapping));
        ASSERT_TRUE(map->m_running);

        uint64_t fromClient = Booked(CUser::kBytesFromClient), toServer = Booked(CUser::kBytesToServer);
        uint64_t fromServer = Booked(CUser::kBytesFromServer), toClient = Booked(CUser::kBytesToClient);
        std::string answer =
            test::Run("timeout 30 nc -N 127.0.0.1 " + Port(map) + " < '" + request + "'").output;
        ASSERT_EQ(answer.size(), expected.size() + 100000000) << remote;
        EXPECT_EQ(answer.substr(0, expected.size()), expected) << remote;

        uint64_t sent = 1000000, answered = answer.size();
        EXPECT_TRUE(test::WaitFor([&] { return Booked(CUser::kBytesToClient) - toClient == answered; }));
        EXPECT_EQ(Booked(CUser::kBytesFromClient) - fromClient, sent) << remote;
        EXPECT_EQ(Booked(CUser::kBytesToServer) - toServer, sent) << remote;
        EXPECT_EQ(Booked(CUser::kBytesFromServer) - fromServer, answered) << remote;
        EXPECT_EQ(Booked(CUser::kBytesToClient) - toClient, answered) << remote;
    }
}

TEST_F(TCPMapTest, Iperf3RunsThroughAMapping) {
    int serverPort = test::FreePort();
    test::CPeer server("exec iperf3 -s -1 -B 127.0.0.1 -p " + std::to_string(serverPort) +
                       " >/dev/null 2>&1");
    ASSERT_TRUE(server.WaitListening(serverPort));
    CProxy* map = Map(serverPort);
    test::CommandResult result = test::Run("iperf3 -c 127.0.0.1 -p " + Port(map) + " -t 1 -J");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("\"sum_received\""), std::string::npos);
}

TEST_F(TCPMapTest, RangeMapsEachLocalPortToItsRemotePort) {
    int remote = test::FreePortRun(3);
    std::vector<std::unique_ptr<test::CPeer>> servers;
    for (int i = 0; i < 3; ++i) {
        servers.push_back(std::make_unique<test::CPeer>(
            "exec socat TCP-LISTEN:" + std::to_string(remote + i) +
            ",bind=127.0.0.1,reuseaddr,fork SYSTEM:'echo " + std::to_string(i) + "'"));
        ASSERT_TRUE(servers.back()->WaitListening(remote + i));
    }
    int local = test::FreePortRun(3);
    auto range = LoopbackMapping<CTCPRangeMapProxy>(local, remote);
    range->m_lastPort = local + 2;
    CProxy* added = s_engine->Add(std::move(range));
    ASSERT_TRUE(added->m_running);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(test::Run("nc -N 127.0.0.1 " + std::to_string(local + i) + " </dev/null").output,
                  std::to_string(i) + "\n");
    s_engine->Remove(added);
    EXPECT_FALSE(test::IsListening(local));
}

TEST_F(TCPMapTest, RangeEndingBelowItsFirstPortDoesNotRun) {
    auto range = std::make_unique<CTCPRangeMapProxy>();
    range->m_port = test::FreePort();
    range->m_lastPort = range->m_port - 1;
    range->m_remoteHost = "127.0.0.1";
    EXPECT_FALSE(s_engine->Add(std::move(range))->m_running);
}

TEST_F(TCPMapTest, PortInUseIsReportedAndTheOtherServicesRun) {
    int taken = test::FreePort();
    test::CPeer squatter("exec socat TCP-LISTEN:" + std::to_string(taken) +
                         ",bind=127.0.0.1,reuseaddr,fork -");
    ASSERT_TRUE(squatter.WaitListening(taken));
    auto blocked = Mapping(1, taken);
    blocked->m_name = "Blocked Mapping";
    EXPECT_FALSE(s_engine->Add(std::move(blocked))->m_running);
    // The report names the service and the system's reason.
    std::string failure = "3 " + std::to_string(10048) +
                          " Blocked Mapping (CTCPMapProxy): Unable to create listen socket on port " +
                          std::to_string(taken) + ": Address already in use.";
    std::vector<std::string> errors = s_engine->ReportedErrors();
    EXPECT_NE(std::find(errors.begin(), errors.end(), failure), errors.end())
        << ::testing::PrintToString(errors);
    EXPECT_TRUE(Map(1)->m_running);
}

TEST_F(TCPMapTest, MappingWithoutRemoteHostClosesItsClients) {
    auto mapping = Mapping(1);
    mapping->m_remoteHost.clear();
    CProxy* map = s_engine->Add(std::move(mapping));
    ASSERT_TRUE(map->m_running);
    test::CommandResult result = test::Run("timeout 5 nc 127.0.0.1 " + Port(map) + " </dev/null; echo $?");
    EXPECT_EQ(result.output, "0\n");
}

// A server that accepts every connection and holds it until its client goes.
class CHoldingServer {
  public:
    CHoldingServer() : m_listener(test::BindLoopback(SOCK_STREAM, m_port)) {
        listen(m_listener, 4096);
        m_thread = std::thread([this] { Serve(); });
    }
    ~CHoldingServer() {
        m_stop = true;
        m_thread.join();
        close(m_listener);
        for (int fd : m_held)
            close(fd);
    }
    int Port() const { return m_port; }
    size_t Open() const { return m_open.load(); }

  private:
    void Serve() {
        std::vector<pollfd> fds{{m_listener, POLLIN, 0}};
        while (!m_stop) {
            if (poll(fds.data(), fds.size(), 50) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                int fd = accept(m_listener, nullptr, nullptr);
                if (fd >= 0) {
                    fds.push_back({fd, POLLIN, 0});
                    ++m_open;
                }
            }
            for (size_t i = 1; i < fds.size();) {
                char byte;
                if ((fds[i].revents & (POLLIN | POLLHUP)) && recv(fds[i].fd, &byte, 1, 0) <= 0) {
                    close(fds[i].fd);
                    fds[i] = fds.back();
                    fds.pop_back();
                    --m_open;
                } else {
                    ++i;
                }
            }
        }
        for (size_t i = 1; i < fds.size(); ++i)
            m_held.push_back(fds[i].fd);
    }

    int m_port = 0;
    int m_listener;
    std::atomic<bool> m_stop{false};
    std::atomic<size_t> m_open{0};
    std::vector<int> m_held;
    std::thread m_thread;
};

TEST_F(TCPMapTest, IdleConnectionsAreHeldThenEndOnTheirTimeOutLeavingNothingBehind) {
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "threads start too slowly under ThreadSanitizer to hold 2,000 connections in time";
#endif
    constexpr int kConnections = 2000;
    constexpr int kIdleMs = 6000;
    CHoldingServer server;
    auto mapping = Mapping(server.Port());
    mapping->m_idleTimeOutOn = 1;
    mapping->m_idleTimeOut = kIdleMs;
    CProxy* map = s_engine->Add(std::move(mapping));
    ASSERT_TRUE(map->m_running);
    size_t threads = test::ThreadCount(), descriptors = test::DescriptorCount();

    std::vector<int> clients;
    // When each client's last byte went out: its time-out cannot start before the engine reads it.
    std::vector<std::chrono::steady_clock::time_point> lastSent;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(map->m_port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A byte each now and then keeps the first ones from timing out while the rest come in on a
    // slow machine; the last round starts every time-out afresh, from then on all are idle.
    auto stir = [&] {
        for (size_t i = 0; i < clients.size(); ++i) {
            lastSent[i] = std::chrono::steady_clock::now();
            ASSERT_EQ(send(clients[i], "x", 1, MSG_NOSIGNAL), 1) << "connection " << i;
        }
    };
    // Stirred by the clock, not by a count: on a loaded machine the connects, and the engine's
    // reaching the server with all of them, may take longer than the time-out.
    auto lastStir = std::chrono::steady_clock::now();
    auto stirWhenDue = [&] {
        if (std::chrono::steady_clock::now() - lastStir < std::chrono::milliseconds(kIdleMs / 3)) return;
        stir();
        lastStir = std::chrono::steady_clock::now();
    };
    for (int i = 0; i < kConnections; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << i;
        clients.push_back(fd);
        lastSent.push_back(std::chrono::steady_clock::now());
        stirWhenDue();
    }
    ASSERT_TRUE(test::WaitFor(
        [&] {
            stirWhenDue();
            return server.Open() == kConnections;
        },
        60000))
        << server.Open();
    // All of them on a few loop threads, no more than the CPUs (threads of earlier tests may be
    // ending meanwhile).
    EXPECT_LE(test::ThreadCount(), threads + CConnectionLoop::MaxLoops());
    // Sending to 2,000 sockets takes a while on a loaded machine: each is held from its own byte on.
    stir();
    for (size_t i = 0; i < clients.size(); ++i) {
        pollfd wait{clients[i], POLLIN, 0};
        ASSERT_EQ(poll(&wait, 1, 3 * kIdleMs), 1);
        auto held = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                          lastSent[i]);
        EXPECT_GE(held.count(), kIdleMs - 500) << "connection " << i;
        char byte;
        EXPECT_LE(recv(clients[i], &byte, 1, 0), 0);
        close(clients[i]);
    }
    EXPECT_TRUE(test::WaitFor([&] { return server.Open() == 0; }, 10000));
    // Threads of earlier tests' connections may end meanwhile too.
    EXPECT_TRUE(test::WaitFor([&] { return test::ThreadCount() <= threads; }, 10000)) << test::ThreadCount();
    EXPECT_TRUE(test::WaitFor([&] { return test::DescriptorCount() <= descriptors; }, 10000))
        << test::DescriptorCount() << " > " << descriptors;
}

// Clients that connect in a burst and stay (keep-alive ones) are spread over the loops: the loop
// that woke first would otherwise serve them all on one CPU.
TEST_F(TCPMapTest, BurstOfHeldClientsIsSpreadOverTheLoops) {
    if (CConnectionLoop::MaxLoops() < 2) GTEST_SKIP() << "one CPU: one loop serves them all";
    constexpr size_t kClients = 50;
    constexpr int kBursts = 4;
    CHoldingServer server;
    CProxy* map = Map(server.Port());
    ASSERT_TRUE(map->m_running);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(map->m_port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    auto total = [] {
        size_t sum = 0;
        for (auto [loop, count] : CConnectionLoop::Hosted())
            sum += count;
        return sum;
    };
    size_t before = total();
    for (int burst = 0; burst < kBursts; ++burst) {
        std::map<DWORD, size_t> running = CConnectionLoop::Hosted();
        // Connected without waiting for each: many wait in the listener's backlog together, and
        // whether another loop wakes meanwhile is up to timing.
        std::vector<int> clients;
        for (size_t i = 0; i < kClients; ++i) {
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            int made = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            ASSERT_TRUE(made == 0 || errno == EINPROGRESS) << i << ": " << strerror(errno);
            clients.push_back(fd);
        }
        EXPECT_TRUE(test::WaitFor([&] { return server.Open() == kClients; }, 10000)) << server.Open();
        std::map<DWORD, size_t> hosted = CConnectionLoop::Hosted();
        std::string counts;
        size_t serving = 0, most = 0, leastOfRunning = SIZE_MAX;
        for (auto [loop, count] : hosted) {
            counts += " " + std::to_string(count) + (running.contains(loop) ? "" : "(new)");
            serving += count > 0;
            most = std::max(most, count);
            if (running.contains(loop)) leastOfRunning = std::min(leastOfRunning, count);
        }
        // Each client goes to a loop hosting at most two more than the least busy one, so none
        // ends more than two above a loop that ran throughout. Loops started during the burst (a
        // loaded machine starts them slowly) may have taken only its last few.
        ASSERT_GE(serving, 2u) << "burst " << burst << ", hosted:" << counts;
        if (leastOfRunning != SIZE_MAX) {
            EXPECT_LE(most, leastOfRunning + 2) << "burst " << burst << ", hosted:" << counts;
        }
        for (int fd : clients)
            close(fd);
        EXPECT_TRUE(test::WaitFor([&] { return server.Open() == 0 && total() <= before; }, 10000))
            << server.Open() << " open, " << total() << " hosted";
    }
    s_engine->Remove(map);
}

// Every client sends `size` bytes to an echo server through the mapping and reads them back, all
// at once; a late reader reads only once it has sent everything, so that the relay's pipes fill.
void EchoThrough(const std::vector<int>& clients, size_t size, bool lateReader) {
    auto byteAt = [](size_t client, size_t i) { return static_cast<char>(client * 31 + i * 7 + (i >> 12)); };
    std::vector<size_t> sent(clients.size()), received(clients.size());
    std::string chunk(65536, '\0');
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (size_t done = 0; done < clients.size();) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "echoes stalled";
        std::vector<pollfd> waits;
        for (size_t c = 0; c < clients.size(); ++c) {
            short events = 0;
            if (sent[c] < size) events |= POLLOUT;
            if (received[c] < size && (!lateReader || sent[c] == size)) events |= POLLIN;
            waits.push_back({clients[c], events, 0});
        }
        ASSERT_GE(poll(waits.data(), waits.size(), 1000), 0);
        for (size_t c = 0; c < clients.size(); ++c) {
            if ((waits[c].revents & POLLOUT) && sent[c] < size) {
                size_t n = std::min(chunk.size(), size - sent[c]);
                for (size_t i = 0; i < n; ++i)
                    chunk[i] = byteAt(c, sent[c] + i);
                ssize_t w = send(clients[c], chunk.data(), n, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (w > 0) sent[c] += static_cast<size_t>(w);
            }
            if ((waits[c].revents & (POLLIN | POLLHUP | POLLERR)) && received[c] < size) {
                ssize_t r = recv(clients[c], chunk.data(), chunk.size(), MSG_DONTWAIT);
                ASSERT_NE(r, 0) << "client " << c << " ended after " << received[c];
                for (ssize_t i = 0; i < r; ++i)
                    ASSERT_EQ(chunk[static_cast<size_t>(i)], byteAt(c, received[c] + static_cast<size_t>(i)))
                        << "client " << c << " byte " << received[c] + i;
                if (r > 0 && (received[c] += static_cast<size_t>(r)) == size) ++done;
            }
        }
    }
}

// Connections that moved bulk data (each way past what goes by copy) and then idle hold no relay
// pipes: only the loops' pools keep a few. Pipes still holding bytes for a late reader stay with
// their connection until drained, and every byte arrives in order; the idle connections relay again.
TEST_F(TCPMapTest, IdleConnectionsHoldNoRelayPipesAfterMovingData) {
    struct Case {
        size_t clients;
        size_t bytes;
        bool lateReader;
    } cases[] = {{64, 200000, false}, {8, 600000, true}};
    int echoPort = test::FreePort();
    test::CPeer echo("exec socat TCP-LISTEN:" + std::to_string(echoPort) +
                     ",bind=127.0.0.1,reuseaddr,fork,backlog=256 PIPE");
    ASSERT_TRUE(echo.WaitListening(echoPort));
    CProxy* map = Map(echoPort);
    ASSERT_TRUE(map->m_running);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(map->m_port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // What the loops' pools may keep, started or not.
    size_t pooled = 2 * CPipePool::kKept * CConnectionLoop::MaxLoops();
    for (const Case& c : cases) {
        size_t before = test::OpenPipeEnds();
        std::vector<int> clients;
        for (size_t i = 0; i < c.clients; ++i) {
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << i;
            clients.push_back(fd);
        }
        for (int round = 0; round < 2; ++round) {
            EchoThrough(clients, c.bytes, c.lateReader);
            if (HasFatalFailure()) break;
            // Descriptors are closed after the last notice of a pass: a moment for the loops.
            EXPECT_TRUE(test::WaitFor([&] { return test::OpenPipeEnds() <= before + pooled; }, 5000))
                << test::OpenPipeEnds() << " pipe ends, " << before << " before, " << c.clients << " clients";
        }
        for (int fd : clients)
            close(fd);
    }
    s_engine->Remove(map);
}

// Mappings removed while clients stream in: the loops accept up to the moment the listener closes,
// every connection made through a mapping ends with it, and nothing is left behind.
TEST_F(TCPMapTest, MappingsRemovedWhileClientsConnectEndEveryConnection) {
    constexpr int kRounds = 25;
    constexpr int kClientThreads = 4;
    CHoldingServer server;
    size_t descriptors = 0;
    std::atomic<int> port{0};
    std::atomic<bool> stop{false};
    std::atomic<size_t> made{0};
    std::mutex lock;
    std::vector<int> connected;
    std::vector<std::thread> clients;
    for (int i = 0; i < kClientThreads; ++i)
        clients.emplace_back([&] {
            while (!stop) {
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_port = htons(static_cast<uint16_t>(port.load()));
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                    close(fd);
                    continue;
                }
                send(fd, "x", 1, MSG_NOSIGNAL);
                ++made;
                std::lock_guard guard(lock);
                connected.push_back(fd);
            }
        });
    // Each connection made so far sees its end: the mapping it went through is gone.
    auto expectAllEnded = [&](int round) {
        std::vector<int> taken;
        {
            std::lock_guard guard(lock);
            taken.swap(connected);
        }
        for (int fd : taken) {
            pollfd wait{fd, POLLIN, 0};
            char byte;
            EXPECT_TRUE(poll(&wait, 1, 10000) == 1 && recv(fd, &byte, 1, 0) <= 0) << "round " << round;
            close(fd);
        }
    };
    for (int round = 0; round < kRounds; ++round) {
        CProxy* map = Map(server.Port());
        ASSERT_TRUE(map->m_running);
        // Counted while the first mapping waits for its first client.
        if (round == 0) descriptors = test::DescriptorCount();
        port = map->m_port;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        s_engine->Remove(map);
        expectAllEnded(round);
    }
    stop = true;
    for (std::thread& client : clients)
        client.join();
    expectAllEnded(kRounds);
    EXPECT_GT(made.load(), static_cast<size_t>(kRounds));
    EXPECT_TRUE(test::WaitFor([&] { return server.Open() == 0; }, 10000)) << server.Open();
    EXPECT_TRUE(test::WaitFor([&] { return test::DescriptorCount() <= descriptors; }, 10000))
        << test::DescriptorCount() << " > " << descriptors;
}

}  // namespace
