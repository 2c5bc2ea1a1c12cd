// The DNS proxy end to end: dig and raw datagrams through the running engine to a dnsmasq upstream.
#include <gtest/gtest.h>
#include <poll.h>

#include <random>

#include "shared/DNSProxy.h"
#include "tests/engine/services/EngineUnderTest.h"

namespace {

constexpr const char* kUpstream = "127.0.0.2";

// dnsmasq answering one made-up name from its own table, and nothing else. It takes its port for
// TCP too.
class CUpstream {
  public:
    CUpstream()
        : m_port(test::FreeUdpTcpPort()),
          m_peer(
              "exec dnsmasq -k --conf-file=/dev/null --no-resolv --no-hosts --user=root --pid-file= "
              "--bind-interfaces --listen-address=" +
              std::string(kUpstream) + " --port=" + std::to_string(m_port) +
              " --address=/example.test/10.1.2.3 --log-facility=/dev/null") {}
    int Port() const { return m_port; }

  private:
    int m_port;
    test::CPeer m_peer;
};

class DNSProxyTest : public test::CEngineSuite {
  protected:
    static CProxy* Dns(const std::string& server, int serverPort, int idleMs = 60000) {
        auto dns = std::make_unique<CDNSProxy>();
        dns->m_port = test::FreePort(SOCK_DGRAM);
        dns->m_bindMode = CProxy::kBindOwnAddress;
        dns->m_bindAddress = "127.0.0.1";
        dns->m_remoteHost = server;
        dns->m_remotePort = serverPort;
        dns->m_idleTimeOut = idleMs;
        return s_engine->Add(std::move(dns));
    }
    static std::string Dig(const CProxy& dns, const std::string& question) {
        return test::Run("dig @127.0.0.1 -p " + std::to_string(dns.m_port) + " +short +tries=1 +time=2 " +
                         question)
            .output;
    }
};

TEST_F(DNSProxyTest, DigGetsTheUpstreamsAnswers) {
    CUpstream upstream;
    ASSERT_TRUE(test::WaitFor([&] { return test::IsListening(upstream.Port(), SOCK_DGRAM); }));
    CProxy* dns = Dns(kUpstream, upstream.Port());
    ASSERT_TRUE(dns->m_running);
    EXPECT_EQ(Dig(*dns, "example.test A"), "10.1.2.3\n");
    EXPECT_EQ(Dig(*dns, "www.example.test A"), "10.1.2.3\n");
    // Asked again from new source ports: each gets its own answer.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Dig(*dns, "example.test A"), "10.1.2.3\n") << i;
}

// The proxy does not read what it relays: whatever a client sends reaches the server byte for byte
// and the server's answer comes back the same. The echo answers from the one socket it keeps bound
// (socat's forking UDP server leaves its port unbound for a moment after each datagram).
TEST_F(DNSProxyTest, HostileDatagramsAreRelayedUnchanged) {
    test::CUdpEcho echo;
    CProxy* dns = Dns("127.0.0.1", echo.Port());
    ASSERT_TRUE(dns->m_running);
    std::mt19937 random(7);
    std::string noise(1500, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    const std::string cases[] = {
        std::string("\x01", 1),
        // A header claiming 65,535 questions and nothing after it.
        std::string("\x12\x34\x01\x00\xff\xff\x00\x00\x00\x00\x00\x00", 12),
        // A name whose compression pointer points at itself.
        std::string("\xab\xcd\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\xc0\x0c\x00\x01\x00\x01", 18),
        noise,
    };
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(dns->m_port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (const std::string& sent : cases) {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
        ASSERT_EQ(send(fd, sent.data(), sent.size(), 0), static_cast<ssize_t>(sent.size()));
        pollfd wait{fd, POLLIN, 0};
        char buffer[2048];
        ssize_t n = poll(&wait, 1, 3000) == 1 ? recv(fd, buffer, sizeof buffer, 0) : -1;
        EXPECT_EQ(std::string(buffer, static_cast<size_t>(std::max<ssize_t>(n, 0))), sent) << sent.size();
        close(fd);
    }
    EXPECT_EQ(echo.Received(), static_cast<int>(std::size(cases)));
}

// A client's socket towards the server is given up soon after its answer, however long the
// service's own idle time.
TEST_F(DNSProxyTest, SessionEndsSoonAfterTheAnswer) {
    CUpstream upstream;
    ASSERT_TRUE(test::WaitFor([&] { return test::IsListening(upstream.Port(), SOCK_DGRAM); }));
    CProxy* dns = Dns(kUpstream, upstream.Port(), 600000);
    // The engine's sockets towards this test's own upstream.
    std::string towardsUpstream = "ss -Hun state established dst " + std::string(kUpstream) + ":" +
                                  std::to_string(upstream.Port()) + " | wc -l";
    auto open = [&] { return std::stoi(test::Run(towardsUpstream).output); };
    auto asked = std::chrono::steady_clock::now();
    ASSERT_EQ(Dig(*dns, "example.test A"), "10.1.2.3\n");
    EXPECT_EQ(open(), 1);
    EXPECT_TRUE(test::WaitFor([&] { return open() == 0; }, 10000));
    EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(2500));
}

TEST_F(DNSProxyTest, RefusedSenderGetsNoAnswer) {
    CUpstream upstream;
    ASSERT_TRUE(test::WaitFor([&] { return test::IsListening(upstream.Port(), SOCK_DGRAM); }));
    auto dns = std::make_unique<CDNSProxy>();
    dns->m_port = test::FreePort(SOCK_DGRAM);
    dns->m_bindMode = CProxy::kBindOwnAddress;
    dns->m_bindAddress = "127.0.0.1";
    dns->m_remoteHost = kUpstream;
    dns->m_remotePort = upstream.Port();
    dns->m_users.m_everyone = 0;
    CProxy* refused = s_engine->Add(std::move(dns));
    ASSERT_TRUE(refused->m_running);
    std::string answer = Dig(*refused, "example.test A");
    EXPECT_NE(answer.find("timed out"), std::string::npos) << answer;
}

TEST_F(DNSProxyTest, DoesNotStartWithoutAServer) {
    auto dns = std::make_unique<CDNSProxy>();
    dns->m_port = test::FreePort(SOCK_DGRAM);
    EXPECT_FALSE(s_engine->Add(std::move(dns))->m_running);
}

}  // namespace
