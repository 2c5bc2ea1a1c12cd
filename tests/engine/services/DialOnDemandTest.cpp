// Dial on demand through the running engine, in a network namespace this test makes: without a
// default route a mapping and the HTTP proxy run the dial command once before their first
// connection, not again while the link is up, and the hang-up after the idle time; a failing dial
// refuses the connection before anything reaches the origin; SOCKS BIND dials before it listens and
// a SOCKS UDP datagram before it goes out; a UDP mapping's datagrams wait for the dial; with a
// default route nothing dials.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/core/LinkState.h"
#include "engine/services/UDPMapServerSocket.h"
#include "shared/records/SocksProxy.h"
#include "shared/records/TCPMapProxy.h"
#include "shared/records/UDPMapProxy.h"
#include "shared/records/WWWProxy.h"
#include "tests/engine/services/EngineUnderTest.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int Count(const std::string& text, const std::string& word) {
    int count = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++count;
    return count;
}

// A SOCKS 5 exchange on loopback: the code, address and port of a reply.
struct SocksReply {
    int code = -1;
    std::string address;
    int port = 0;
};

// recv that goes on when the dial command's end interrupts it.
ssize_t Receive(int fd, void* buffer, size_t length, int flags) {
    size_t got = 0;
    for (;;) {
        ssize_t n = recv(fd, static_cast<char*>(buffer) + got, length - got, flags);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return got > 0 ? static_cast<ssize_t>(got) : n;
        got += static_cast<size_t>(n);
        if (!(flags & MSG_WAITALL) || got == length) return static_cast<ssize_t>(got);
    }
}

int ConnectTo(const std::string& address, int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    timeval wait{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    return fd;
}

SocksReply ReadReply(int fd) {
    unsigned char reply[10];
    SocksReply got;
    if (Receive(fd, reply, sizeof reply, MSG_WAITALL) != sizeof reply) return got;
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, reply + 4, text, sizeof text);
    return {reply[1], text, reply[8] << 8 | reply[9]};
}

// Greets without authentication and sends the command for 0.0.0.0:0; the first reply.
SocksReply Socks5Command(int fd, unsigned char command) {
    const unsigned char request[] = {5, 1, 0, 5, command, 0, 1, 0, 0, 0, 0, 0, 0};
    unsigned char method[2];
    if (send(fd, request, sizeof request, 0) != sizeof request || Receive(fd, method, 2, MSG_WAITALL) != 2)
        return {};
    return ReadReply(fd);
}

// A datagram to `echoPort` on 127.0.0.1 through the association's relay; what came back after the
// header within the seconds, empty when nothing did.
std::string ThroughRelay(const SocksReply& relay, int echoPort, int seconds) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    timeval wait{seconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(relay.port));
    inet_pton(AF_INET, relay.address.c_str(), &to.sin_addr);
    const unsigned char datagram[] = {0,
                                      0,
                                      0,
                                      1,
                                      127,
                                      0,
                                      0,
                                      1,
                                      static_cast<unsigned char>(echoPort >> 8),
                                      static_cast<unsigned char>(echoPort),
                                      'e',
                                      'c',
                                      'h',
                                      'o'};
    sendto(fd, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    char answer[64];
    ssize_t n = Receive(fd, answer, sizeof answer, 0);
    close(fd);
    return n > 10 ? std::string(answer + 10, static_cast<size_t>(n - 10)) : std::string();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

// A network namespace of the test process's own, loopback up, nothing else: no default route.
bool EnterNamespace() {
    if (unshare(CLONE_NEWNET) != 0) {
        uid_t uid = getuid();
        gid_t gid = getgid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
        WriteFile("/proc/self/setgroups", "deny");
        WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
        WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    }
    return test::Run("ip link set lo up 2>&1").status == 0;
}

// The origin: answers every connection with a small HTTP answer and counts them, noting what the
// dial log held when each one arrived.
class COrigin {
  public:
    explicit COrigin(std::string dialLog) : m_dialLog(std::move(dialLog)) {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        listen(m_fd, 16);
        m_thread = std::thread([this] { Serve(); });
    }
    ~COrigin() {
        shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        close(m_fd);
    }
    int Port() const { return m_port; }
    int Accepted() const { return m_accepted.load(); }
    std::string LogAtFirst() {
        std::lock_guard lock(m_mutex);
        return m_logAtFirst;
    }

  private:
    void Serve() {
        for (;;) {
            int client = accept(m_fd, nullptr, nullptr);
            if (client < 0) return;
            if (m_accepted++ == 0) {
                std::lock_guard lock(m_mutex);
                m_logAtFirst = ReadAll(m_dialLog);
            }
            char buffer[4096];
            recv(client, buffer, sizeof buffer, 0);
            const char answer[] =
                "HTTP/1.0 200 OK\r\nCache-Control: no-store\r\nContent-Length: 6\r\n\r\norigin";
            send(client, answer, sizeof answer - 1, MSG_NOSIGNAL);
            close(client);
        }
    }

    int m_fd = -1;
    int m_port = 0;
    std::string m_dialLog;
    std::atomic<int> m_accepted{0};
    std::mutex m_mutex;
    std::string m_logAtFirst;
    std::thread m_thread;
};

class DialOnDemandTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_inNamespace = EnterNamespace();
        if (!s_inNamespace) return;
        s_engine = new test::CEngineUnderTest;
        s_engine->AddAssumedUser(kUser, "127.0.0.1");
    }
    static void TearDownTestSuite() {
        delete s_engine;
        s_engine = nullptr;
    }
    void SetUp() override {
        if (!s_inNamespace) GTEST_SKIP() << "no network namespace could be made";
        m_log = s_engine->Root().Path() + "/dial.log";
        // The case before may end as its hang-up command writes its line, before the command has
        // returned and the link counts as down.
        ASSERT_TRUE(test::WaitFor([] { return !EngineApp().IsConnected(); }));
    }

    // The dial-on-demand settings as the machine's administrator sets them.
    void SetDialing(const std::string& dialCommand, int idleSeconds) {
        s_engine->OnEngineThread([&] {
            CEngineSettings& settings = EngineApp().Settings();
            settings.SetInt("DialOnDemand", "AutoDial", 1);
            settings.SetInt("DialOnDemand", "IdleDisconnect", idleSeconds);
            settings.SetText("DialOnDemand", "Name", "isp");
            settings.SetText("DialOnDemand", "DialCommand", dialCommand);
            settings.SetText("DialOnDemand", "HangUpCommand", "echo hangup >> " + m_log);
            settings.Load<DialOnDemandSettings>();
            EngineApp().ConfigureLink();
        });
    }
    std::string GoodDial() const { return "echo dial >> " + m_log; }

    // A service on loopback that uses the link; mappings aim at `remotePort` there.
    template <class Proxy>
    static CProxy* AddDialled(const char* name, int remotePort = 0, int type = SOCK_STREAM) {
        auto proxy = std::make_unique<Proxy>();
        proxy->m_name = name;
        proxy->m_port = test::FreePort(type);
        proxy->m_bindMode = CProxy::kBindOwnAddress;
        proxy->m_bindAddress = "127.0.0.1";
        if constexpr (requires { proxy->m_remoteHost; }) {
            proxy->m_remoteHost = "127.0.0.1";
            proxy->m_remotePort = remotePort;
        }
        proxy->m_usesInternetLink = 1;
        return s_engine->Add(std::move(proxy));
    }
    CProxy* AddMapping(int remotePort) { return AddDialled<CTCPMapProxy>("dialled map", remotePort); }
    CProxy* AddUdpMapping(int remotePort) {
        return AddDialled<CUDPMapProxy>("dialled datagrams", remotePort, SOCK_DGRAM);
    }
    CProxy* AddHttpProxy() { return AddDialled<CWWWProxy>("dialled proxy"); }
    CProxy* AddSocks() { return AddDialled<CSocksProxy>("dialled socks"); }
    // What a client of the mapping receives.
    static std::string ThroughMapping(const CProxy* mapping) {
        return test::Run("printf 'GET / HTTP/1.0\\r\\n\\r\\n' | socat -t 20 - TCP:127.0.0.1:" +
                         std::to_string(mapping->m_port) + " 2>/dev/null")
            .output;
    }
    static std::string ThroughProxy(const CProxy* proxy, int origin) {
        return test::Run("curl -s --max-time 30 -o - -w ' %{http_code}' -x http://127.0.0.1:" +
                         std::to_string(proxy->m_port) + " http://127.0.0.1:" + std::to_string(origin) + "/")
            .output;
    }

    static constexpr const char* kUser = "dialler";
    inline static bool s_inNamespace = false;
    inline static test::CEngineUnderTest* s_engine = nullptr;
    std::string m_log;
};

TEST_F(DialOnDemandTest, DialsOnceBeforeTheFirstConnectionAndHangsUpWhenIdle) {
    COrigin origin(m_log);
    SetDialing(GoodDial(), 2);
    CProxy* mapping = AddMapping(origin.Port());
    ASSERT_TRUE(mapping->m_running);
    EXPECT_TRUE(ThroughMapping(mapping).find("origin") != std::string::npos);
    EXPECT_EQ(origin.LogAtFirst(), "dial\n") << "the origin was reached before the dial";
    // Up now: the next connection is not dialled again.
    EXPECT_TRUE(ThroughMapping(mapping).find("origin") != std::string::npos);
    EXPECT_EQ(Count(ReadAll(m_log), "dial\n"), 1);
    // Idle for the limit: hung up once.
    EXPECT_TRUE(test::WaitFor([&] { return Count(ReadAll(m_log), "hangup") == 1; }, 8000)) << ReadAll(m_log);

    // The HTTP proxy dials again, once.
    CProxy* proxy = AddHttpProxy();
    ASSERT_TRUE(proxy->m_running);
    EXPECT_EQ(ThroughProxy(proxy, origin.Port()), "origin 200");
    EXPECT_EQ(ThroughProxy(proxy, origin.Port()), "origin 200");
    EXPECT_EQ(Count(ReadAll(m_log), "dial\n"), 2);
    EXPECT_EQ(origin.Accepted(), 4);
    s_engine->Remove(proxy);
    s_engine->Remove(mapping);
    EXPECT_TRUE(test::WaitFor([&] { return Count(ReadAll(m_log), "hangup") == 2; }, 8000)) << ReadAll(m_log);
}

TEST_F(DialOnDemandTest, AFailingDialRefusesTheConnectionAndTheOriginSeesNothing) {
    COrigin origin(m_log);
    SetDialing("echo 'modem: no carrier'; exit 3", 2);
    CProxy* mapping = AddMapping(origin.Port());
    CProxy* proxy = AddHttpProxy();
    // The refusal ends the connection at once, not at socat's 20 s wait for the other side.
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(ThroughMapping(mapping), "");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    std::string answer = ThroughProxy(proxy, origin.Port());
    EXPECT_EQ(answer.find("origin"), std::string::npos) << answer;
    EXPECT_NE(answer.find(" 5"), std::string::npos) << answer;  // an error page from the proxy
    EXPECT_EQ(origin.Accepted(), 0);
    s_engine->Remove(proxy);
    s_engine->Remove(mapping);
}

TEST_F(DialOnDemandTest, SocksBindAndUdpDialFirst) {
    m_log = s_engine->Root().Path() + "/socks-dial.log";
    SetDialing(GoodDial(), 2);
    CProxy* socks = AddSocks();
    ASSERT_TRUE(socks->m_running);
    int echoPort = test::FreePort(SOCK_DGRAM);
    test::CPeer echo("exec socat UDP4-RECVFROM:" + std::to_string(echoPort) + ",bind=127.0.0.1,fork PIPE");
    ASSERT_TRUE(echo.WaitListening(echoPort, SOCK_DGRAM));

    // BIND listens once the link is up; its caller is relayed.
    int control = ConnectTo("127.0.0.1", socks->m_port);
    SocksReply bind = Socks5Command(control, 2);
    ASSERT_EQ(bind.code, 0);
    EXPECT_EQ(ReadAll(m_log), "dial\n") << "the listener came before the dial";
    int caller = ConnectTo(bind.address, bind.port);
    EXPECT_EQ(ReadReply(control).code, 0);
    close(caller);
    close(control);
    EXPECT_TRUE(test::WaitFor([&] { return Count(ReadAll(m_log), "hangup") == 1; }, 8000)) << ReadAll(m_log);
    // The hang-up command has written its line; the link counts as down once it has returned.
    EXPECT_TRUE(test::WaitFor([] { return !EngineApp().IsConnected(); }));

    // A datagram goes out once the link is up again.
    control = ConnectTo("127.0.0.1", socks->m_port);
    SocksReply relay = Socks5Command(control, 3);
    ASSERT_EQ(relay.code, 0);
    EXPECT_EQ(ReadAll(m_log), "dial\nhangup\n") << "the association dialled before its first datagram";
    EXPECT_EQ(ThroughRelay(relay, echoPort, 10), "echo");
    EXPECT_EQ(ReadAll(m_log), "dial\nhangup\ndial\n");
    close(control);
    s_engine->Remove(socks);
    EXPECT_TRUE(test::WaitFor([&] { return Count(ReadAll(m_log), "hangup") == 2; }, 8000)) << ReadAll(m_log);
}

TEST_F(DialOnDemandTest, SocksBindAndUdpFailWithTheDial) {
    m_log = s_engine->Root().Path() + "/socks-no-dial.log";
    SetDialing("echo dial >> " + m_log + "; exit 3", 2);
    CProxy* socks = AddSocks();
    int echoPort = test::FreePort(SOCK_DGRAM);
    test::CPeer echo("exec socat UDP4-RECVFROM:" + std::to_string(echoPort) + ",bind=127.0.0.1,fork PIPE");
    ASSERT_TRUE(echo.WaitListening(echoPort, SOCK_DGRAM));
    int control = ConnectTo("127.0.0.1", socks->m_port);
    EXPECT_EQ(Socks5Command(control, 2).code, 1);
    EXPECT_GE(Count(ReadAll(m_log), "dial"), 1);
    // The same connection may ask again: an association, whose datagram is dropped.
    SocksReply relay = Socks5Command(control, 3);
    ASSERT_EQ(relay.code, 0);
    EXPECT_EQ(ThroughRelay(relay, echoPort, 3), "");
    close(control);
    s_engine->Remove(socks);
}

// A datagram numbered `index`, `size` bytes long.
std::string Numbered(int index, size_t size) {
    std::string data = std::to_string(index) + ":";
    data.resize(std::max(size, data.size()), '.');
    return data;
}

// The bytes waiting in the receive queue of the UDP socket bound to the port.
long UdpWaiting(int port) {
    std::ifstream table("/proc/net/udp");
    std::string line;
    char wanted[8];
    snprintf(wanted, sizeof wanted, ":%04X", port);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        fields >> slot >> local >> remote >> state >> queues;
        if (local.size() > 5 && local.compare(local.size() - 5, 5, wanted) == 0)
            return std::stol(queues.substr(queues.find(':') + 1), nullptr, 16);
    }
    return -1;
}

int IndexOf(const std::string& datagram) {
    return datagram.empty() ? -1 : std::atoi(datagram.c_str());
}

// Datagrams of a UDP mapping that come while the link is dialled wait for it: once it is up they
// go in order, the oldest dropped past the mapping's bound; a failed dial sends none.
TEST_F(DialOnDemandTest, DatagramsWaitForTheDial) {
    struct Sender {
        int count;
        size_t size;
    };
    struct Case {
        const char* name;
        bool dialSucceeds;
        std::vector<Sender> senders;  // each through a mapping of its own, all waiting for one dial
    };
    const Case cases[] = {
        {"a good dial", true, {{3, 100}, {40, 16384}}},
        {"a failing dial", false, {{3, 100}}},
    };
    std::string mayEnd = s_engine->Root().Path() + "/dial-may-end";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::Run("rm -f " + mayEnd + " " + m_log);
        SetDialing("while [ ! -e " + mayEnd + " ]; do sleep 0.05; done; echo dial >> " + m_log +
                       (c.dialSucceeds ? "" : "; exit 3"),
                   1);
        test::CUdpEcho echo;
        std::vector<CProxy*> mappings;
        std::vector<std::unique_ptr<test::CUdpClient>> clients;
        uint64_t sent = s_engine->UserCount(kUser, CUser::kBytesFromClient);
        for (const Sender& sender : c.senders) {
            mappings.push_back(AddUdpMapping(echo.Port()));
            clients.push_back(std::make_unique<test::CUdpClient>(mappings.back()->m_port));
            for (int i = 0; i < sender.count; ++i) {
                ASSERT_TRUE(clients.back()->Send(Numbered(i, sender.size)));
                sent += sender.size;
                // Taken by the mapping before the next, so that its socket's buffer drops none.
                ASSERT_TRUE(test::WaitFor([&] { return UdpWaiting(mappings.back()->m_port) == 0; }));
            }
        }
        // Every datagram has reached its session before the dial may end.
        EXPECT_TRUE(test::WaitFor([&] {
            return s_engine->UserCount(kUser, CUser::kBytesFromClient) == sent;
        })) << s_engine->UserCount(kUser, CUser::kBytesFromClient)
            << " of " << sent;
        test::Run("touch " + mayEnd);
        if (!c.dialSucceeds) {
            std::string failure =
                "Unable to connect server socket to 127.0.0.1, port " + std::to_string(echo.Port());
            EXPECT_TRUE(test::WaitFor([&] {
                for (const std::string& error : s_engine->ReportedErrors())
                    if (error.find(failure) != std::string::npos) return true;
                return false;
            }));
        }
        int bound = 0;
        for (size_t k = 0; k < c.senders.size() && c.dialSucceeds; ++k) {
            const Sender& sender = c.senders[k];
            int kept =
                std::min(sender.count, static_cast<int>(CDatagramServerSocket::kMaxHeldBytes / sender.size));
            bound += kept;
            std::vector<int> got;
            // The link is up a few seconds after the dial command ends.
            for (std::string answer = clients[k]->Next(20000); !answer.empty();
                 answer = clients[k]->Next(1000))
                got.push_back(IndexOf(answer));
            // A burst may overflow a socket's buffer on the way back; what comes is in order, and
            // none of the oldest that the bound dropped.
            ASSERT_FALSE(got.empty());
            EXPECT_TRUE(std::is_sorted(got.begin(), got.end()) &&
                        std::adjacent_find(got.begin(), got.end()) == got.end())
                << ::testing::PrintToString(got);
            EXPECT_GE(got.front(), sender.count - kept) << ::testing::PrintToString(got);
            if (sender.count <= kept) {
                EXPECT_EQ(got.size(), static_cast<size_t>(sender.count));
            }
        }
        EXPECT_LE(echo.Received(), bound);
        if (!c.dialSucceeds) {
            EXPECT_EQ(clients.front()->Next(0), "");
        }
        for (CProxy* mapping : mappings)
            s_engine->Remove(mapping);
        if (c.dialSucceeds) {
            EXPECT_EQ(Count(ReadAll(m_log), "dial\n"), 1);
            EXPECT_TRUE(test::WaitFor([&] { return Count(ReadAll(m_log), "hangup") == 1; }, 8000))
                << ReadAll(m_log);
        }
    }
}

TEST_F(DialOnDemandTest, WithADefaultRouteNothingIsDialled) {
    ASSERT_EQ(
        test::Run("ip link add qbd0 type veth peer name qbd1 && ip addr add 10.93.0.1/24 dev qbd0 && "
                  "ip link set qbd0 up && ip link set qbd1 up && ip route add default via 10.93.0.2 2>&1")
            .status,
        0);
    COrigin origin(m_log);
    test::Run("rm -f " + m_log);
    SetDialing(GoodDial(), 2);
    // The reader's last answer without a route stands for 5 s.
    std::this_thread::sleep_for(std::chrono::milliseconds(5200));
    CProxy* mapping = AddMapping(origin.Port());
    EXPECT_TRUE(ThroughMapping(mapping).find("origin") != std::string::npos);
    EXPECT_EQ(ReadAll(m_log), "");
    // The reader agrees with `ip` on the Internet side's interface and address.
    std::string address;
    EXPECT_TRUE(EngineApp().IsConnected(address));
    EXPECT_EQ(address, "10.93.0.1");
    EXPECT_NE(test::Run("ip -j route show default").output.find("\"dev\":\"qbd0\""), std::string::npos);
    EXPECT_TRUE(EngineApp().IsOnDefaultRouteInterface("10.93.0.1"));
    EXPECT_FALSE(EngineApp().IsOnDefaultRouteInterface("127.0.0.1"));
    s_engine->Remove(mapping);
    test::Run("ip link del qbd0");
}

}  // namespace
