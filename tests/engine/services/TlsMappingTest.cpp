// TLS on TCP mappings end to end: curl, openssl s_client and s_server and Python's ssl module as the
// peers on loopback, the engine's certificate files in its host folder.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>

#include "shared/records/TCPMapProxy.h"
#include "shared/records/TCPRangeMapProxy.h"
#include "tests/engine/services/EngineUnderTest.h"

namespace {

using Clock = std::chrono::steady_clock;

// A file that is missing or can't be opened gives an empty string, not an error, so a search in
// the result simply finds nothing.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Makes one shell word of the text, whatever spaces it holds. The text must hold no single quote
// itself, since nothing is escaped.
std::string Quote(const std::string& text) {
    return "'" + text + "'";
}

// The tests share one engine, its certificate and key files and the s_work folder. A test that
// damages one of these has to put it back before it ends, or the tests after it fail for a reason
// of its making.
class TlsMappingTest : public test::CEngineSuite {
  protected:
    static void SetUpTestSuite() {
        // Hides the base's function of the same name, so the base has to be called by hand, and
        // first: the next line already needs s_engine.
        CEngineSuite::SetUpTestSuite();
        s_work = s_engine->Root().Path() + "/tls-test";
        // The remote server's own certificate, and 10 MiB to carry.
        test::Run("mkdir -p " + Quote(s_work) + " && cd " + Quote(s_work) +
                  " && openssl req -x509 -newkey rsa:2048 -nodes -keyout server.key -out server.crt -days 1"
                  " -subj /CN=remote 2>/dev/null && head -c 10485760 /dev/urandom > blob");
    }

    static std::string HostFolder() { return s_engine->Root().Path() + "/Brackenfold"; }
    static std::string Certificate() { return HostFolder() + "/Brackenfold.crt"; }
    static std::string Key() { return HostFolder() + "/Brackenfold.key"; }

    // A logging mapping on loopback with the two switches.
    static CProxy* Map(int remotePort, bool toClients, bool toServers, int idleTimeOutMs = 60000) {
        auto mapping = LoopbackMapping<CTCPMapProxy>(test::FreePort(), remotePort);
        mapping->m_sslToClients = toClients;
        mapping->m_sslToServers = toServers;
        mapping->m_idleTimeOut = idleTimeOutMs;
        // Log() reads the file this switch fills, and the tests look there for the causes of
        // failed handshakes.
        mapping->m_logEvents = 1;
        return s_engine->Add(std::move(mapping));
    }
    static std::string Port(const CProxy* proxy) { return std::to_string(proxy->m_port); }
    static std::string Log(const CProxy* proxy) {
        return ReadFile(HostFolder() + "/Data/Logs/" + proxy->m_name + ".log");
    }

    // A remote end serving s_work over HTTP: TLS (openssl s_server) or plain.
    static std::unique_ptr<test::CPeer> WebServer(int port, bool tls) {
        // With exec the server replaces the shell, so the process started is the server itself and
        // not a shell with a child. s_server -WWW serves files from its current folder, hence the
        // cd, while Python's server is told its folder.
        std::string command =
            tls ? "cd " + Quote(s_work) +
                      " && exec openssl s_server -quiet -WWW -accept 127.0.0.1:" + std::to_string(port) +
                      " -cert server.crt -key server.key >/dev/null 2>&1"
                : "exec python3 -m http.server " + std::to_string(port) + " --bind 127.0.0.1 --directory " +
                      Quote(s_work) + " >/dev/null 2>&1";
        auto server = std::make_unique<test::CPeer>(command);
        // Null when the port never starts listening. Callers assert on the pointer, so a test
        // stops there instead of failing later in curl.
        return server->WaitListening(port) ? std::move(server) : nullptr;
    }

    inline static std::string s_work;
};

// Either switch and both, with curl (and openssl s_client) at the LAN end: the bytes arrive
// unchanged. The first TLS service made the engine's certificate and key.
TEST_F(TlsMappingTest, CarriesTenMebibytesWithEitherSwitchAndBoth) {
    struct Case {
        bool toClients, toServers;
    };
    // The server speaks TLS just when toServers is set and curl uses https just when toClients is
    // set. With {true, false}, for example, https reaches the mapping and plain HTTP reaches the
    // server, so the mapping has to convert between them.
    for (Case c : {Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(std::to_string(c.toClients) + std::to_string(c.toServers));
        int serverPort = test::FreePort();
        auto server = WebServer(serverPort, c.toServers);
        ASSERT_TRUE(server);
        CProxy* map = Map(serverPort, c.toClients, c.toServers);
        ASSERT_TRUE(map->m_running);
        std::string url = std::string(c.toClients ? "https" : "http") + "://127.0.0.1:" + Port(map) + "/blob";
        // Here -k accepts a certificate that no authority vouches for. The pipeline's status is
        // that of cmp, which prints nothing for equal input, so "same" alone means that every byte
        // matched.
        test::CommandResult result = test::Run("curl -sk --max-time 30 " + url + " | cmp - " +
                                               Quote(s_work + "/blob") + " && echo same");
        EXPECT_EQ(result.output, "same\n");
        if (c.toClients) {
            // s_client shows the engine's certificate, made for this machine.
            test::CommandResult shown = test::Run(
                "printf 'GET /blob HTTP/1.0\\r\\n\\r\\n' | timeout 30 openssl s_client -quiet -connect "
                "127.0.0.1:" +
                Port(map) + " 2>/dev/null | tail -c 10485760 | cmp - " + Quote(s_work + "/blob") +
                " && echo same");
            // s_client prints the HTTP header as well. Keeping the last 10485760 bytes, the exact
            // size of the blob, drops the header before cmp sees it.
            EXPECT_EQ(shown.output, "same\n");
            std::string subject = test::Run("openssl s_client -connect 127.0.0.1:" + Port(map) +
                                            " </dev/null 2>/dev/null | openssl x509 -noout -subject")
                                      .output;
            // At most 20 characters of the host name are compared. A shorter name keeps the
            // newline of the command's output: "box" is searched as "box\n" and so has to end the
            // subject line.
            EXPECT_NE(subject.find(test::Run("hostname").output.substr(0, 20)), std::string::npos) << subject;
        }
    }
}

// The files are made once, the key protected by the pass phrase with triple DES, and a later
// start leaves them alone.
TEST_F(TlsMappingTest, CertificateAndKeyAreMadeOnceAndKept) {
    // Nothing listens on the remote port and no client connects: starting the mapping is enough
    // for the files to be there.
    ASSERT_TRUE(Map(test::FreePort(), true, false)->m_running);
    std::string certificate = ReadFile(Certificate()), key = ReadFile(Key());
    // Fatal on purpose: with an unreadable file the string would be empty, and the equality checks
    // further down would compare nothing with nothing.
    ASSERT_NE(certificate.find("BEGIN CERTIFICATE"), std::string::npos);
    // This heading and the DEK-Info line belong to the traditional PEM form. An encrypted PKCS#8
    // key has a different heading and no DEK-Info line.
    EXPECT_NE(key.find("BEGIN RSA PRIVATE KEY"), std::string::npos);
    EXPECT_NE(key.find("DEK-Info: DES-EDE3-CBC"), std::string::npos);
    EXPECT_EQ(
        test::Run("openssl rsa -in " + Quote(Key()) + " -passin pass:lanterns -noout -check 2>&1").output,
        "RSA key ok\n");
    std::string text = test::Run("openssl x509 -in " + Quote(Certificate()) + " -noout -text").output;
    EXPECT_NE(text.find("sha256WithRSAEncryption"), std::string::npos);
    EXPECT_NE(text.find("Public-Key: (2048 bit)"), std::string::npos);
    // The second start uses the other switch, so a mapping that speaks TLS only towards its
    // servers must leave the files alone too.
    ASSERT_TRUE(Map(test::FreePort(), false, true)->m_running);
    EXPECT_EQ(ReadFile(Certificate()), certificate);
    EXPECT_EQ(ReadFile(Key()), key);
    int made = 0;
    // Each matching report adds 1, so files made again and reported by the second start would
    // bring the count to 2.
    for (const std::string& report : s_engine->ReportedErrors())
        made += report.find("Made the TLS certificate") != std::string::npos;
    EXPECT_EQ(made, 1);
}

// A key under another pass phrase, a missing key, and plain text sent to a TLS port: the client is
// turned away at once, the causes are logged, and nothing stays behind. Files put right count from
// the next connection on.
TEST_F(TlsMappingTest, BrokenFilesAndPlainTextFailFastAndLeaveNothingBehind) {
    int serverPort = test::FreePort();
    auto server = WebServer(serverPort, false);
    ASSERT_TRUE(server);
    CProxy* map = Map(serverPort, true, false);
    ASSERT_TRUE(map->m_running);
    // Kept while the key is still good; each case below ends by writing it back.
    std::string key = ReadFile(Key());
    // curl prints just the status code: 200 after an answer, 000 when the connection ended without
    // one.
    std::string curl =
        "curl -sk --max-time 10 -o /dev/null -w '%{http_code}' https://127.0.0.1:" + Port(map) + "/blob";
    ASSERT_EQ(test::Run(curl).output, "200");
    // Counted after a successful transfer, so that what the first connection leaves in place
    // belongs to the baseline and isn't taken for a leak.
    size_t threads = test::ThreadCount(), descriptors = test::DescriptorCount();

    struct Case {
        const char* name;
        std::string breakIt;
        std::string client;
        std::vector<std::string> logged;
    };
    std::string keyNotLoaded = "Unable to load SSL private key file \"" + Key() + "\".";
    std::string passPhrase = "Be sure your private key file password is correct.";
    // The new key is written beside the old one and then moved over it, because openssl would
    // otherwise write to the file it is reading. The last case breaks nothing, hence "true": its
    // fault lies in what the client sends.
    std::vector<Case> cases = {
        {"wrong pass phrase",
         "openssl rsa -in " + Quote(Key()) +
             " -passin pass:lanterns -des3 -passout pass:lamplight -traditional -out " +
             Quote(Key() + ".other") + " 2>/dev/null && mv " + Quote(Key() + ".other") + " " + Quote(Key()),
         curl,
         {keyNotLoaded, passPhrase}},
        {"missing key", "rm " + Quote(Key()), curl, {keyNotLoaded, passPhrase}},
        {"plain text",
         "true",
         "printf 'GET / HTTP/1.0\\r\\n\\r\\n' | timeout 10 nc 127.0.0.1 " + Port(map) + "; echo closed",
         {"Error completing handshake with SSL FTP server."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(test::Run(c.breakIt).status, 0);
        auto start = Clock::now();
        std::string answer = test::Run(c.client).output;
        // Well below the 10 s that curl and nc are given, so a client that merely ran into its own
        // limit fails here.
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
        // The comparison is exact: nc would print whatever the engine sent back ahead of "closed",
        // and the check would fail.
        EXPECT_TRUE(answer == "000" || answer == "closed\n") << answer;
        std::string log = Log(map);
        for (const std::string& text : c.logged)
            EXPECT_NE(log.find(text), std::string::npos) << text << " not in\n" << log;
        // The client can see its end before the engine has finished closing, so the counts are
        // awaited rather than read once.
        EXPECT_TRUE(test::WaitFor([&] { return test::DescriptorCount() <= descriptors; }, 10000))
            << test::DescriptorCount() << " descriptors, " << descriptors << " before";
        EXPECT_TRUE(test::WaitFor([&] { return test::ThreadCount() <= threads; }, 10000))
            << test::ThreadCount() << " threads, " << threads << " before";
        // The temporary stream closes at the end of this statement, so the whole key is on disk
        // before curl runs. The mapping isn't restarted: the same one has to pick up the restored
        // file.
        std::ofstream(Key(), std::ios::binary | std::ios::trunc) << key;
        EXPECT_EQ(test::Run(curl).output, "200");
    }
}

// A handshake that stalls ends at its limit (the idle time-out, being at least 15 s), on either side,
// and is logged.
TEST_F(TlsMappingTest, StalledHandshakeEndsAtItsLimit) {
    // The server accepts and then sleeps for 60 s, four times the 15 s limit, so it can't be the
    // one that ends the connection.
    int silentPort = test::FreePort();
    test::CPeer silent("exec socat TCP-LISTEN:" + std::to_string(silentPort) +
                       ",bind=127.0.0.1,reuseaddr SYSTEM:'sleep 60'");
    ASSERT_TRUE(silent.WaitListening(silentPort));
    CProxy* toServers = Map(silentPort, false, true, 15000);
    CProxy* toClients = Map(silentPort, true, false, 15000);
    // Timed by the client from its connect on: a loaded machine may start python slowly.
    auto timed = [](const std::string& command) {
        // Both clients wait at the same time, which takes about 15 s instead of 30. The command is
        // captured by value because the caller's string is a temporary that is gone before the
        // thread finishes.
        return std::async(std::launch::async, [command] { return test::Run(command).output; });
    };
    // Neither client says anything: the engine waits for the server's and the client's hello.
    std::string silentClient =
        "python3 -c 'import socket, sys, time\n"
        "s = socket.create_connection((\"127.0.0.1\", int(sys.argv[1])))\n"
        "start = time.monotonic()\n"
        "s.settimeout(40)\n"
        "s.recv(1)\n"
        "print(int((time.monotonic() - start) * 1000))' ";
    auto serverSide = timed(silentClient + Port(toServers));
    auto clientSide = timed(silentClient + Port(toClients));
    for (auto* side : {&serverSide, &clientSide}) {
        std::string printed = side->get();
        // If recv raises, as at its own 40 s time-out, Python prints no number. atoll then gives
        // 0, which fails the lower bound.
        long long ms = atoll(printed.c_str());
        EXPECT_GE(ms, 14500) << printed;
        EXPECT_LT(ms, 20000) << printed;
    }
    for (CProxy* map : {toServers, toClients})
        EXPECT_NE(Log(map).find("Error completing handshake with SSL FTP server."), std::string::npos);
}

// Hostile clients on every loop, sending their hello one byte at a time or garbage, keep no other
// client waiting; a handshake taken in 1-byte pieces still completes.
TEST_F(TlsMappingTest, HostileHandshakesNeverHoldUpOtherClients) {
    int echoPort = test::FreePort();
    test::CPeer echo("exec socat TCP-LISTEN:" + std::to_string(echoPort) +
                     ",bind=127.0.0.1,reuseaddr,fork EXEC:cat");
    ASSERT_TRUE(echo.WaitListening(echoPort));
    CProxy* map = Map(echoPort, true, false);
    ASSERT_TRUE(map->m_running);
    std::string script = s_work + "/hostile.py";
    // The order in the script matters. The 24 dribblers start first and get 0.3 s to connect; then
    // 20 ordinary clients are timed one after another, and the garbage and piecewise clients
    // follow while the event is still unset. hello() gets its bytes from a handshake in memory,
    // which stops for want of an answer once the hello is written. garbage() counts an end or a
    // reset as closed, and 5 s of silence as kept.
    std::ofstream(script) << R"(import random, socket, ssl, sys, threading, time
port = int(sys.argv[1])
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
ctx.check_hostname = False
ctx.verify_mode = ssl.CERT_NONE

def hello():
    incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
    try:
        ctx.wrap_bio(incoming, outgoing).do_handshake()
    except ssl.SSLWantReadError:
        pass
    return outgoing.read()

def dribble(data, stop):
    s = socket.create_connection(("127.0.0.1", port))
    for b in data:
        if stop.is_set():
            break
        try:
            s.send(bytes([b]))
        except OSError:
            break
        time.sleep(0.05)
    s.close()

def garbage():
    s = socket.create_connection(("127.0.0.1", port))
    s.settimeout(5)
    # No record type, no TLS version and no old-style hello length: nothing to wait for.
    # A random version byte could be 3 and announce a record longer than what follows.
    s.send(b"\0\xff" + bytes(random.randrange(256) for _ in range(62)))
    gone = False
    try:
        # An alert may come before the end.
        while s.recv(100):
            pass
        gone = True
    except ConnectionResetError:
        gone = True
    except socket.timeout:
        pass
    s.close()
    return gone

def piecewise():
    # A whole handshake whose every byte is sent alone, then an echo through the mapping.
    s = socket.create_connection(("127.0.0.1", port))
    s.settimeout(10)
    incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
    tls = ctx.wrap_bio(incoming, outgoing)
    def flush():
        for b in outgoing.read():
            s.send(bytes([b]))
    while True:
        try:
            tls.do_handshake()
            break
        except ssl.SSLWantReadError:
            flush()
            incoming.write(s.recv(65536))
    tls.write(b"pieces\n")
    flush()
    got = b""
    while b"\n" not in got:
        try:
            got += tls.read(100)
        except ssl.SSLWantReadError:
            incoming.write(s.recv(65536))
    return got == b"pieces\n"

stop = threading.Event()
slow = [threading.Thread(target=dribble, args=(hello(), stop)) for _ in range(24)]
for t in slow:
    t.start()
time.sleep(0.3)
worst = 0
for _ in range(20):
    start = time.monotonic()
    s = ctx.wrap_socket(socket.create_connection(("127.0.0.1", port), timeout=5))
    s.sendall(b"ping\n")
    ok = s.recv(100) == b"ping\n"
    s.close()
    worst = max(worst, time.monotonic() - start)
    if not ok:
        print("no echo")
print("garbage closed" if all(garbage() for _ in range(8)) else "garbage kept")
print("pieces echoed" if piecewise() else "pieces lost")
print("worst %.2f" % worst)
stop.set()
for t in slow:
    t.join()
)";
    // Python's error output is merged in, so a traceback shows up in the failure messages. If the
    // script is cut off after 60 s, the lines it didn't reach are missing and the checks fail.
    std::string output = test::Run("timeout 60 python3 " + Quote(script) + " " + Port(map) + " 2>&1").output;
    EXPECT_NE(output.find("garbage closed"), std::string::npos) << output;
    EXPECT_NE(output.find("pieces echoed"), std::string::npos) << output;
    EXPECT_EQ(output.find("no echo"), std::string::npos) << output;
    // Stays at 99, and so fails the limit, when the script never printed its last line. Otherwise
    // the 6 skips "worst ", so "worst 0.04" is read as 0.04.
    double worst = 99;
    if (size_t at = output.find("worst "); at != std::string::npos) worst = atof(output.c_str() + at + 6);
    // The dribblers' hellos take over 10 s each; the others were served meanwhile.
    EXPECT_LT(worst, 2.0) << output;
}

// A range passes both switches to each of its ports.
TEST_F(TlsMappingTest, RangeSpeaksTlsOnEveryPort) {
    // The ports have to be consecutive, since local + i is mapped to remote + i.
    int remote = test::FreePortRun(2);
    std::vector<std::unique_ptr<test::CPeer>> servers;
    for (int i = 0; i < 2; ++i) {
        servers.push_back(WebServer(remote + i, true));
        ASSERT_TRUE(servers.back());
    }
    int local = test::FreePortRun(2);
    auto range = LoopbackMapping<CTCPRangeMapProxy>(local, remote);
    // The last port is part of the range, so local + 1 makes two ports.
    range->m_lastPort = local + 1;
    range->m_sslToClients = range->m_sslToServers = 1;
    CProxy* added = s_engine->Add(std::move(range));
    ASSERT_TRUE(added->m_running);
    // The servers speak only TLS and curl asks for https, so a port that missed either switch
    // couldn't deliver the file.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(test::Run("curl -sk --max-time 10 https://127.0.0.1:" + std::to_string(local + i) +
                            "/server.crt | cmp - " + Quote(s_work + "/server.crt") + " && echo same")
                      .output,
                  "same\n");
    s_engine->Remove(added);
}

}  // namespace
