// The DNS proxy end to end: dig and raw datagrams through the running engine to a dnsmasq upstream.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <random>

#include "shared/records/DNSProxy.h"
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

// A DNS question for `name` (type A unless told), with the ID given.
std::string Question(uint16_t id, const std::string& name, uint16_t type = 1) {
    std::string message;
    for (uint16_t word : {id, uint16_t{0x0100}, uint16_t{1}, uint16_t{0}, uint16_t{0}, uint16_t{0}}) {
        message.push_back(static_cast<char>(word >> 8));
        message.push_back(static_cast<char>(word & 0xff));
    }
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = std::min(name.find('.', start), name.size());
        message.push_back(static_cast<char>(end - start));
        message.append(name, start, end - start);
        start = end + 1;
    }
    message.push_back('\0');
    for (uint16_t word : {type, uint16_t{1}}) {
        message.push_back(static_cast<char>(word >> 8));
        message.push_back(static_cast<char>(word & 0xff));
    }
    return message;
}

// The message as an answer (the response bit set).
std::string AsAnswer(std::string message) {
    if (message.size() > 2) message[2] = static_cast<char>(message[2] | 0x80);
    return message;
}

// An upstream on loopback that sends back, for each datagram, what `reply` makes of it (nothing
// for an empty list), and counts the datagrams.
class CScriptedUpstream {
  public:
    using Reply = std::function<std::vector<std::string>(const std::string&)>;
    explicit CScriptedUpstream(Reply reply)
        : m_socket(test::BindLoopback(SOCK_DGRAM, m_port)), m_reply(std::move(reply)) {
        m_thread = std::thread([this] { Serve(); });
    }
    ~CScriptedUpstream() {
        m_stop = true;
        m_thread.join();
        close(m_socket);
    }
    int Port() const { return m_port; }
    int Received() const { return m_received.load(); }

  private:
    void Serve() {
        pollfd wait{m_socket, POLLIN, 0};
        while (!m_stop) {
            if (poll(&wait, 1, 50) <= 0) continue;
            char buffer[2048];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            ssize_t n =
                recvfrom(m_socket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (n < 0) continue;
            ++m_received;
            for (const std::string& answer : m_reply(std::string(buffer, static_cast<size_t>(n))))
                sendto(m_socket, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
        }
    }

    int m_port = 0;
    int m_socket;
    Reply m_reply;
    std::atomic<int> m_received{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Answers only questions for names starting with "ask", as a server that has gone silent for the
// others would.
std::vector<std::string> AnswerAskOnly(const std::string& question) {
    if (question.size() > 16 && question.compare(13, 3, "ask") == 0) return {AsAnswer(question)};
    return {};
}

// Sends `text` to the proxy from a new port of `source`; the datagrams that come back within
// `waitMs` (the last one waited for `quietMs` after the first).
std::vector<std::string> AskAll(const CProxy& dns, const char* source, const std::string& text, int waitMs,
                                int quietMs = 0) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(dns.m_port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    std::vector<std::string> received;
    char buffer[2048];
    pollfd wait{fd, POLLIN, 0};
    while (waitMs > 0 && poll(&wait, 1, received.empty() ? waitMs : quietMs) == 1) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n >= 0) received.emplace_back(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return received;
}

std::string Ask(const CProxy& dns, const char* source, const std::string& text, int waitMs) {
    std::vector<std::string> received = AskAll(dns, source, text, waitMs);
    return received.empty() ? std::string() : received.front();
}

// Only a DNS question reaches the server, and only an answer to a question of the sender's that
// still waits comes back: one with another ID or question, or a second one, is dropped, whatever
// case the server writes the name in. Hostile datagrams reach nobody.
TEST_F(DNSProxyTest, OnlyAnswersToWaitingQuestionsComeBack) {
    CScriptedUpstream upstream([](const std::string& question) -> std::vector<std::string> {
        std::string answer = AsAnswer(question);
        std::string otherId = answer;
        otherId[1] = static_cast<char>(otherId[1] ^ 1);
        std::string otherName = answer;
        otherName[13] = 'x';
        std::string otherType = answer;
        otherType[otherType.size() - 3] = 28;
        std::string inCapitals = answer;
        for (size_t i = 12; i < inCapitals.size() - 4; ++i)
            inCapitals[i] = static_cast<char>(toupper(inCapitals[i]));
        return {question,   otherId, otherName, otherType, answer.substr(0, 12), answer.substr(0, 20),
                inCapitals, answer};
    });
    CProxy* dns = Dns("127.0.0.1", upstream.Port());
    ASSERT_TRUE(dns->m_running);
    std::string question = Question(0x1234, "www.example.test");
    std::vector<std::string> received = AskAll(*dns, "127.0.0.1", question, 3000, 1000);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].substr(0, 2), "\x12\x34");
    EXPECT_EQ(received[0].substr(12, 18), std::string("\x03WWW\x07"
                                                      "EXAMPLE\x04TEST",
                                                      18));
    EXPECT_EQ(upstream.Received(), 1);

    std::mt19937 random(7);
    std::string noise(1500, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    const std::string hostile[] = {
        std::string("\x01", 1),
        // A header claiming 65,535 questions and nothing after it.
        std::string("\x12\x34\x01\x00\xff\xff\x00\x00\x00\x00\x00\x00", 12),
        // A name whose compression pointer points at itself.
        std::string("\xab\xcd\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\xc0\x0c\x00\x01\x00\x01", 18),
        // A label running past the end.
        std::string("\xab\xcd\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\x3f\x61\x62", 15),
        // An answer sent as if it were a question.
        AsAnswer(Question(7, "example.test")),
        noise,
    };
    for (const std::string& sent : hostile)
        EXPECT_TRUE(AskAll(*dns, "127.0.0.1", sent, 1000).empty()) << sent.size();
    EXPECT_EQ(upstream.Received(), 1);
}

std::string Hex(int port) {
    char text[8];
    snprintf(text, sizeof text, "%04X", port);
    return text;
}

// Questions from ever new ports of one client to a server that does not answer hold a bounded
// number of sockets, the oldest unanswered giving way (one log line for the flood); another
// client is answered meanwhile, and the unanswered sessions end within seconds.
TEST_F(DNSProxyTest, AFloodOfUnansweredQuestionsIsBounded) {
    CScriptedUpstream upstream(AnswerAskOnly);
    CProxy* dns = Dns("127.0.0.1", upstream.Port(), 600000);
    ASSERT_TRUE(dns->m_running);
    std::string towardsUpstream =
        "ss -Hun state established dst 127.0.0.1:" + std::to_string(upstream.Port()) + " | wc -l";
    auto open = [&] { return std::stoi(test::Run(towardsUpstream).output); };
    auto boundLines = [&] {
        int lines = 0;
        for (const std::string& line : s_engine->ReportedErrors())
            lines += line.find(dns->m_name + ": 256 sessions of 127.0.0.1") != std::string::npos;
        return lines;
    };
    // In bursts that the kernel keeps whole, each read before the next (a flood faster than the
    // engine reads loses datagrams of every sender there, as a full network would).
    std::string queued =
        "awk '$2 ~ /:" + Hex(dns->m_port) + "$/ { split($5, q, \":\"); print q[2] }' /proc/net/udp";
    for (int i = 0; i < 1500; ++i) {
        Ask(*dns, "127.0.0.1", Question(static_cast<uint16_t>(i), "flood" + std::to_string(i) + ".test"), 0);
        if (i % 100 == 99) {
            ASSERT_TRUE(test::WaitFor([&] { return test::Run(queued).output == "00000000\n"; }, 3000));
        }
    }
    // The flood's sessions are still there; another client has its own bound.
    EXPECT_GE(open(), 200);
    std::string question = Question(42, "ask.another.client");
    EXPECT_EQ(Ask(*dns, "127.0.0.2", question, 2000), AsAnswer(question));
    EXPECT_TRUE(test::WaitFor([&] { return boundLines() > 0; }, 3000));
    // Those ended for new ones may still be closing a moment.
    EXPECT_TRUE(test::WaitFor([&] { return open() <= 257; }, 3000)) << open();
    EXPECT_EQ(boundLines(), 1);
    // No answer comes: the sessions end well before the service's own idle time.
    EXPECT_TRUE(test::WaitFor([&] { return open() <= 1; }, 9000)) << open();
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
