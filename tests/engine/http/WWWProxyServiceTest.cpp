// The HTTP proxy end to end: curl and wget through the engine to nginx, python's http.server,
// openssl's s_server and tinyproxy, all on loopback; the cache with nginx's access log as witness.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/http/HttpCache.h"
#include "engine/http/HttpResponder.h"
#include "engine/http/HttpServices.h"
#include "engine/http/WWWRequest.h"
#include "engine/rules/Sites.h"
#include "engine/rules/Users.h"
#include "engine/services/TrafficTotals.h"
#include "shared/records/HttpHeader.h"
#include "shared/records/Site.h"
#include "shared/records/WWWProxy.h"
#include "shared/socketcore/SocketHostNames.h"
#include "tests/engine/services/EngineUnderTest.h"

namespace {

using test::CPeer;
using namespace std::string_literals;

// Wraps text in single quotes so that the shell takes it as one word. Nothing inside is escaped,
// so the text must hold no single quote itself; the paths and names put through here meet that.
std::string Quote(const std::string& text) {
    return "'" + text + "'";
}

// nginx on a free loopback port, with its config, prefix, pid and logs in a folder of its own.
class CNginx {
  public:
    // Lays out the folders, writes the config and starts nginx, then waits for the port. The
    // folders must exist before the start, because nginx creates neither its log folder nor its
    // document root.
    explicit CNginx(const std::string& root) : m_dir(root + "/nginx"), m_port(test::FreePort()) {
        test::Run("mkdir -p " + Quote(m_dir + "/www") + " " + Quote(m_dir + "/logs") + " " +
                  Quote(m_dir + "/tmp"));
        std::ofstream conf(m_dir + "/nginx.conf");
        // Started as root, nginx would otherwise hand its workers to another account that may not
        // read this folder. "daemon off" keeps it in the foreground as the process CPeer started.
        // The temp paths stay in the folder too, so no system directory has to be writable.
        // gzip_http_version is lowered to 1.0 because the proxy asks in HTTP/1.0, which nginx does
        // not compress for by default. The echo prints six fields parted by bars; a header that
        // was not received leaves its field empty.
        conf << (geteuid() == 0 ? "user root;\n" : "") << "daemon off;\nworker_processes 1;\npid " << m_dir
             << "/nginx.pid;\nerror_log " << m_dir
             << "/logs/error.log;\nevents { worker_connections 256; }\nhttp {\n"
             << "  access_log " << m_dir << "/logs/access.log;\n"
             << "  client_body_temp_path " << m_dir << "/tmp/body;\n"
             << "  proxy_temp_path " << m_dir << "/tmp/proxy;\n"
             << "  fastcgi_temp_path " << m_dir << "/tmp/fcgi;\n"
             << "  uwsgi_temp_path " << m_dir << "/tmp/uwsgi;\n"
             << "  scgi_temp_path " << m_dir << "/tmp/scgi;\n"
             << "  types { text/html html; application/octet-stream bin; }\n"
             << "  gzip on; gzip_types text/plain; gzip_min_length 1; gzip_http_version 1.0;\n"
             // A conditional request with the cache's own time is answered 304 when nothing changed.
             << "  if_modified_since before;\n"
             << "  server {\n    listen 127.0.0.1:" << m_port << ";\n    root " << m_dir << "/www;\n"
             << "    location /nostore/ { add_header Cache-Control no-store; }\n"
             // An echo describes one request: no cache may answer it for another.
             << "    location /echo { add_header Cache-Control no-store; return 200 "
                "\"$request|$http_host|$http_range|$http_if_range|"
                "$http_proxy_authorization|$http_connection\\n\"; }\n"
             << "    location /post { client_max_body_size 10m; proxy_pass http://127.0.0.1:" << m_port
             << "/echo; }\n"
             << "  }\n}\n";
        // The config is closed, and so flushed, before nginx reads it; a stream still open could
        // leave the file short.
        conf.close();
        // exec replaces the shell, so that the started process is nginx itself and not a shell
        // with nginx as its child.
        m_server =
            std::make_unique<CPeer>("exec nginx -p " + Quote(m_dir) + " -c " + Quote(m_dir + "/nginx.conf") +
                                    " 2>>" + Quote(m_dir + "/logs/stderr"));
        m_server->WaitListening(m_port);
    }
    int Port() const { return m_port; }
    std::string Www() const { return m_dir + "/www"; }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    // Read afresh at each call, so it holds everything nginx has logged since it started, from
    // earlier tests of the suite as well.
    std::string AccessLog() const { return test::Run("cat " + Quote(m_dir + "/logs/access.log")).output; }

  private:
    std::string m_dir;
    int m_port;
    std::unique_ptr<CPeer> m_server;
};

// An origin that writes down every byte it receives and answers each request with the file named by
// its path from its answers folder, byte for byte ("ok" when there is none).
class CRecordingOrigin {
  public:
    // Writes the Python origin and starts it. The script takes one connection at a time: it reads
    // up to the empty line, then as many body bytes as the first Content-Length says, gives up on
    // a silent peer after five seconds, and closes after its answer. It logs before it answers, so
    // once a client has the answer, Received() already shows that request.
    explicit CRecordingOrigin(const std::string& root)
        : m_dir(root + "/recording"), m_port(test::FreePort()) {
        // Emptying the log matters because several tests build this origin in the same folder, and
        // each one compares the log from its beginning. The answers folder is not emptied.
        test::Run("mkdir -p " + Quote(m_dir + "/answers") + " && : > " + Quote(Log()));
        // The unnamed stream is destroyed at the end of this statement, which puts the whole
        // script on disk before python3 is started below.
        std::ofstream(m_dir + "/origin.py")
            << "import os, re, socket, sys\n"
               "folder, log = sys.argv[1], sys.argv[2]\n"
               "server = socket.create_server(('127.0.0.1', int(sys.argv[3])))\n"
               "while True:\n"
               "    c, _ = server.accept()\n"
               "    c.settimeout(5)\n"
               "    data = b''\n"
               "    try:\n"
               "        while b'\\r\\n\\r\\n' not in data and b'\\n\\n' not in data:\n"
               "            more = c.recv(65536)\n"
               "            if not more: break\n"
               "            data += more\n"
               "        m = re.search(rb'\\ncontent-length: *(\\d+)', data, re.I)\n"
               "        while m and len(data.split(b'\\r\\n\\r\\n', 1)[-1]) < int(m.group(1)):\n"
               "            more = c.recv(65536)\n"
               "            if not more: break\n"
               "            data += more\n"
               "    except OSError:\n"
               "        pass\n"
               "    with open(log, 'ab') as f: f.write(data)\n"
               "    name = os.path.join(folder, data.split(b' ')[1].decode('latin-1').lstrip('/')) if "
               "data.count(b' ') > 1 else ''\n"
               "    answer = b'HTTP/1.0 200 OK\\r\\nContent-Length: 2\\r\\n\\r\\nok'\n"
               "    if os.path.isfile(name):\n"
               "        answer = open(name, 'rb').read()\n"
               "    try:\n"
               "        c.sendall(answer)\n"
               "    except OSError:\n"
               "        pass\n"
               "    c.close()\n";
        // The arguments follow the script's sys.argv order: answers folder, log file, port.
        m_server = std::make_unique<CPeer>("exec python3 " + Quote(m_dir + "/origin.py") + " " +
                                           Quote(m_dir + "/answers") + " " + Quote(Log()) + " " +
                                           std::to_string(m_port) + " 2>/dev/null");
        m_server->WaitListening(m_port);
    }
    int Port() const { return m_port; }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    // The name is the URL path without its leading slash: SetAnswer("nul", ...) is sent for
    // Url("/nul"). The script opens the file at each request, so a new answer holds from the next
    // request on. Binary mode and the string's own length keep NUL bytes and bare line ends as
    // given.
    void SetAnswer(const std::string& name, const std::string& answer) const {
        std::ofstream(m_dir + "/answers/" + name, std::ios::binary) << answer;
    }
    // Everything received so far.
    std::string Received() const { return test::Run("cat " + Quote(Log())).output; }

  private:
    // Built from m_dir, so the constructor may call it only once m_dir is set; m_dir is the first
    // member and is therefore initialised first.
    std::string Log() const { return m_dir + "/received"; }

    std::string m_dir;
    int m_port;
    std::unique_ptr<CPeer> m_server;
};

// Fixture whose engine, nginx and default proxy are static and shared by the tests of a suite.
// Cached answers, site rules and booked bytes carry over from one test to the next, so tests use
// page names of their own and compare counters with a value taken beforehand.
class WWWProxyTest : public test::CEngineSuite {
  protected:
    // The engine comes first: nginx's folder lies under the engine's root, and AddProxy hands its
    // proxy to s_engine.
    static void SetUpTestSuite() {
        CEngineSuite::SetUpTestSuite();
        s_nginx = new CNginx(s_engine->Root().Path());
        s_proxy = AddProxy();
    }
    // The reverse of the setup: nginx ends while the root folder that holds its files is still
    // there.
    static void TearDownTestSuite() {
        delete s_nginx;
        CEngineSuite::TearDownTestSuite();
    }

    // Adds a running proxy on a free loopback port and returns it for later use. The engine takes
    // ownership, so the pointer must not be deleted and must not be used once that engine is gone.
    static CWWWProxy* AddProxy(const std::function<void(CWWWProxy&)>& setUp = nullptr) {
        auto proxy = std::make_unique<CWWWProxy>();
        // The number is just a suffix that tells the proxies' names apart; the listening port is
        // drawn by a separate call on the next line.
        proxy->m_name = "www " + std::to_string(test::FreePort());
        proxy->m_port = test::FreePort();
        proxy->m_bindMode = CProxy::kBindOwnAddress;
        proxy->m_bindAddress = "127.0.0.1";
        // Called before the engine receives the proxy, so the changed options are in place when it
        // starts.
        if (setUp) setUp(*proxy);
        auto* added = static_cast<CWWWProxy*>(s_engine->Add(std::move(proxy)));
        EXPECT_TRUE(added->m_running);
        return added;
    }
    // curl's option for going through the proxy, with a blank at both ends so that it can be
    // joined between other arguments. The default argument is evaluated at each call, so after an
    // engine restart it names the new s_proxy.
    static std::string ProxyOption(const CProxy* proxy = s_proxy) {
        return " -x http://127.0.0.1:" + std::to_string(proxy->m_port) + " ";
    }
    // Runs curl through the proxy and returns what it printed. The arguments reach the shell
    // unchanged, so callers do their own quoting and may add "2>&1" to get the -v trace as well.
    // The time limit turns a stalled proxy into a failed comparison instead of a hanging test.
    static std::string Curl(const std::string& arguments, const CProxy* proxy = s_proxy) {
        return test::Run("curl -s --max-time 20" + ProxyOption(proxy) + arguments).output;
    }
    // The proxy's answer to the bytes of `file`, sent as they are; the proxy's close ends it.
    static std::string RawExchange(const std::string& file) {
        // -t 10 makes socat wait up to ten seconds for the answer after the file has ended, and -T
        // 10 ends it when neither side sends for that long.
        return test::Run("socat -t 10 -T 10 - TCP:127.0.0.1:" + std::to_string(s_proxy->m_port) + " < " +
                         Quote(file))
            .output;
    }
    // Writes or replaces a page in nginx's document root. The path is returned for callers that
    // also set the file's time; a subfolder named in it must already exist.
    static std::string File(const std::string& name, const std::string& content) {
        std::string path = s_nginx->Www() + "/" + name;
        std::ofstream(path) << content;
        return path;
    }

    // Whether the cache holds a stored answer for the path.
    static bool IsCached(const std::string& path) {
        // The lookup goes to the cache object directly, with the absolute URL a browser would send
        // to a proxy. It therefore adds no line to nginx's log and can be polled without changing
        // what OriginHits counts.
        CHttpHeader request("GET " + s_nginx->Url(path) + " HTTP/1.0\r\n\r\n");
        // ServeRequest takes this by reference; its value afterwards is not used, and only a
        // return value of 1 counts as a stored answer.
        int current = 1;
        return EngineApp().HttpCache()->ServeRequest(request, 0, nullptr, current) == 1;
    }
    // The origin's log lines for the path, each "METHOD STATUS".
    static std::vector<std::string> OriginHits(const std::string& path) {
        std::vector<std::string> hits;
        std::istringstream log(s_nginx->AccessLog());
        for (std::string line; std::getline(log, line);) {
            size_t request = line.find('"');
            size_t method = request + 1;
            size_t target = line.find(' ', method);
            // Comparing the path together with the blank behind it demands the whole target:
            // "/a.html" matches neither "/a.html?x=1" nor "/a.html2". A line without a quote is
            // dropped before any of the positions is used.
            if (request == std::string::npos || line.compare(target + 1, path.size() + 1, path + " ") != 0)
                continue;
            // Searching from the target finds the closing quote of the request; two characters
            // further on begins the three-digit status.
            size_t status = line.find("\" ", target) + 2;
            hits.push_back(line.substr(method, target - method) + " " + line.substr(status, 3));
        }
        return hits;
    }

    // WWWCacheTest derives from this class and uses the same two pointers. Suites run one after
    // the other, and each suite's setup fills them anew.
    inline static CNginx* s_nginx = nullptr;
    inline static CWWWProxy* s_proxy = nullptr;
};

// The second request shows that an error status of the origin is passed on: the 404 is nginx's own
// answer for a file that is not there.
TEST_F(WWWProxyTest, SmallPageArrivesWithStatusAndBody) {
    File("small.html", "hello through the proxy\n");
    EXPECT_EQ(Curl(s_nginx->Url("/small.html")), "hello through the proxy\n");
    EXPECT_EQ(Curl("-o /dev/null -w '%{http_code}' " + s_nginx->Url("/missing.html")), "404");
}

TEST_F(WWWProxyTest, RequestsForNamedHostsWaitForTheNameThenGoOn) {
    File("named.html", "reached by name\n");
    std::string named = "http://localhost:" + std::to_string(s_nginx->Port());
    struct Case {
        std::string arguments;
        std::string answer;
    };
    // The echo must show the Host header with the name the browser used, not the address found for
    // it. The four bars after it enclose the empty Range, If-Range and Proxy-Authorization fields
    // and end before an empty Connection field.
    for (const Case& c : {Case{named + "/named.html", "reached by name\n"},
                          Case{"-d 'a=b' " + named + "/echo",
                               "POST /echo HTTP/1.0|localhost:" + std::to_string(s_nginx->Port()) + "||||\n"},
                          Case{"-o /dev/null -w '%{http_code}' http://no-such-host.invalid/", "503"}}) {
        CSocketHostNames::Clear();  // the name is resolved ahead each time
        EXPECT_EQ(Curl(c.arguments), c.answer) << c.arguments;
    }
}

// curl speaks HTTP/1.1 and sends an absolute URL, Range and If-Range; the echo tells what is left
// of that at the origin. The path stands alone, the version is 1.0, and both range fields are
// empty.
TEST_F(WWWProxyTest, OriginReceivesHttp10WithPathOnlyAndHost) {
    std::string echo = Curl("-H 'Range: bytes=0-1' -H 'If-Range: x' " + s_nginx->Url("/echo"));
    std::string host = "127.0.0.1:" + std::to_string(s_nginx->Port());
    EXPECT_EQ(echo, "GET /echo HTTP/1.0|" + host + "||||\n");
}

// 104857600 bytes is 100 times 1024 times 1024. The body is random and is compared by its
// checksum, so neither the test nor a failure message has to carry it.
TEST_F(WWWProxyTest, LargeDownloadArrivesWhole) {
    std::string path = s_nginx->Www() + "/big.bin";
    test::Run("head -c 104857600 /dev/urandom > " + Quote(path));
    std::string expected = test::Run("sha256sum < " + Quote(path)).output;
    // The user's count keeps growing through the suite, so only the difference from this starting
    // value says anything about the download.
    uint64_t toClient = Booked(CUser::kBytesToClient);
    EXPECT_EQ(
        test::Run("curl -s --max-time 60" + ProxyOption() + s_nginx->Url("/big.bin") + " | sha256sum").output,
        expected);
    // Waited for, because the booking may come after curl has finished. The count has to exceed
    // the size of the body, not just reach it.
    EXPECT_TRUE(test::WaitFor([&] { return Booked(CUser::kBytesToClient) - toClient > 104857600; }));
    // The same download with a second client; wget gets its proxy from -e settings in place of an
    // option like curl's -x.
    EXPECT_EQ(test::Run("wget -q -O - -e use_proxy=yes -e http_proxy=127.0.0.1:" +
                        std::to_string(s_proxy->m_port) + " " + s_nginx->Url("/big.bin") + " | sha256sum")
                  .output,
              expected);
    // Larger than the cache's cap: never kept.
    EXPECT_FALSE(IsCached("/big.bin"));
    EXPECT_LT(EngineApp().HttpCache()->GetDiskTotal(), 1024000);
    test::Run("rm -f " + Quote(path));
}

// Answers of every length kind on one keep-alive connection: curl reuses the connection only when
// the proxy kept it open, and each answer must still be whole.
TEST_F(WWWProxyTest, KeepAliveCarriesSeveralRequestsAndHeadAnswers) {
    File("a.html", "first page\n");
    File("b.html", "second page\n");
    // --next parts the three transfers, each with options of its own, while one curl process runs
    // them all and so can keep its connection. The first is a HEAD: its answer states a length but
    // brings no body, so a proxy that took the length at its word would spoil the answers that
    // follow.
    std::string out = test::Run("curl -sv --max-time 20" + ProxyOption() + s_nginx->Url("/a.html") + " -I " +
                                " --next" + ProxyOption() + s_nginx->Url("/b.html") + " --next" +
                                ProxyOption() + s_nginx->Url("/a.html") + " 2>&1")
                          .output;
    EXPECT_NE(out.find("second page\n"), std::string::npos) << out;
    EXPECT_NE(out.find("first page\n"), std::string::npos) << out;
    // "first page\n" is 11 bytes long, so the length is told to the browser even where no body
    // follows.
    EXPECT_NE(out.find("Content-Length: 11"), std::string::npos) << out;
    size_t reused = 0;
    // Counts the trace lines in which curl says that it took up the open connection again; this
    // rests on the wording of curl's -v output.
    for (size_t at = out.find("Re-using existing connection"); at != std::string::npos;
         at = out.find("Re-using existing connection", at + 1))
        ++reused;
    // Three requests on one connection make two reuses. A single early close by the proxy would
    // lower the count.
    EXPECT_EQ(reused, 2u) << out;
}

// One browser connection carries a POST to nginx and then a GET to a different port. The proxy has
// to end the body after its 7 bytes, or the GET would be taken as more body, and it has to connect
// to the second origin instead of going on with the first.
TEST_F(WWWProxyTest, PostBodyEndsAtItsLengthAndTheNextRequestReachesItsOwnOrigin) {
    std::string folder = s_engine->Root().Path() + "/other";
    test::Run("mkdir -p " + Quote(folder) + " && echo other origin > " + Quote(folder + "/page.txt"));
    int otherPort = test::FreePort();
    CPeer other("exec python3 -m http.server " + std::to_string(otherPort) +
                " --bind 127.0.0.1 --directory " + Quote(folder) + " 2>/dev/null");
    // Fatal on purpose: with no second origin listening, the checks below would only report a
    // refused connection.
    ASSERT_TRUE(other.WaitListening(otherPort));
    // The empty Expect header stops curl from asking for a 100 Continue before it sends the body.
    // "2>&1" brings the trace, where the reuse is reported, into the same text as both bodies.
    std::string out =
        test::Run("curl -sv --max-time 20" + ProxyOption() + "-H 'Expect:' --data-binary 'a=1&b=2' " +
                  s_nginx->Url("/post") + " --next" + ProxyOption() +
                  "http://127.0.0.1:" + std::to_string(otherPort) + "/page.txt 2>&1")
            .output;
    // nginx passes /post on to its own /echo, so the echoed request line names /echo and shows
    // that the POST got through as a POST.
    EXPECT_NE(out.find("POST /echo HTTP/1.0|"), std::string::npos) << out;
    EXPECT_NE(out.find("other origin\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Re-using existing connection"), std::string::npos) << out;
}

// An HTTP/1.1 browser gets a chunked answer in chunks, on a kept connection; an HTTP/1.0 one gets
// its data ending with the close.
TEST_F(WWWProxyTest, ChunkedAnswerGoesChunkedOrEndsWithTheClose) {
    // The script is an HTTP/1.1 server that sends "alpha ", "beta " and "gamma" as chunks of 6, 5
    // and 5 bytes with hexadecimal sizes, then the closing zero chunk, and ends the connection.
    int port = test::FreePort();
    std::string script = s_engine->Root().Path() + "/chunked.py";
    std::ofstream(script) << "import http.server\n"
                             "class H(http.server.BaseHTTPRequestHandler):\n"
                             "    protocol_version = 'HTTP/1.1'\n"
                             "    def do_GET(self):\n"
                             "        self.send_response(200)\n"
                             "        self.send_header('Transfer-Encoding', 'chunked')\n"
                             "        self.end_headers()\n"
                             "        for part in (b'alpha ', b'beta ', b'gamma'):\n"
                             "            self.wfile.write(b'%x\\r\\n%s\\r\\n' % (len(part), part))\n"
                             "        self.wfile.write(b'0\\r\\n\\r\\n')\n"
                             "        self.close_connection = True\n"
                             "    def log_message(self, *a): pass\n"
                             "http.server.HTTPServer(('127.0.0.1', " +
                                 std::to_string(port) + "), H).serve_forever()\n";
    CPeer server("exec python3 " + Quote(script));
    ASSERT_TRUE(server.WaitListening(port));
    // curl removes the chunk framing from the body it prints, while -i leaves the header visible
    // for the next two checks.
    std::string out = Curl("-i http://127.0.0.1:" + std::to_string(port) + "/");
    EXPECT_NE(out.find("Connection: keep-alive"), std::string::npos) << out;
    EXPECT_NE(out.find("Transfer-Encoding: chunked"), std::string::npos) << out;
    // The three parts make 6 + 5 + 5 = 16 characters. Comparing exactly the last 16 also proves
    // that nothing, such as a leftover size line, follows the text.
    EXPECT_EQ(out.substr(out.size() - 16), "alpha beta gamma") << out;
    // -0 makes curl an HTTP/1.0 client, which knows no chunks. The path differs from the first
    // request's, so a stored copy of that answer cannot stand in for this one.
    out = Curl("-i -0 http://127.0.0.1:" + std::to_string(port) + "/old");
    EXPECT_NE(out.find("Connection: close"), std::string::npos) << out;
    // Without chunks and without a length the close is the one sign of the end, so the header must
    // not announce a coding. A "0" chunk passed on as it came would show up in the next check.
    EXPECT_EQ(out.find("Transfer-Encoding"), std::string::npos) << out;
    EXPECT_EQ(out.substr(out.size() - 16), "alpha beta gamma") << out;
}

// With content filtering on the proxy asks for plain answers; without it gzip passes untouched.
TEST_F(WWWProxyTest, AcceptEncodingGoesOnlyWithoutFiltering) {
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "line " + std::to_string(i) + " of a text that compresses well\n";
    // The config's type list has no entry for .txt, so nginx falls back to its default text/plain,
    // the type that gzip_types adds to compression.
    File("text.txt", text);
    test::Run("cd " + Quote(s_nginx->Www()) + " && printf 'types { text/plain txt; }' >/dev/null");
    // A second proxy beside the default one, with site rules and filtering both switched off, so
    // that the two can be compared on the same page.
    CWWWProxy* plain = AddProxy([](CWWWProxy& p) {
        p.m_siteRules = 0;
        p.m_filtering = 0;
    });
    struct Case {
        CWWWProxy* proxy;
        // Whether the browser must see the answer gzip-coded when it offers to take gzip.
        bool gzipped;
    } cases[] = {{s_proxy, false}, {plain, true}};
    for (const Case& c : cases) {
        // The plain copy that the cache took from the first proxy would do for any browser.
        std::string headers = Curl(
            "-D - -o /dev/null -H 'Pragma: no-cache' -H 'Accept-Encoding: gzip' " + s_nginx->Url("/text.txt"),
            c.proxy);
        EXPECT_EQ(headers.find("Content-Encoding: gzip") != std::string::npos, c.gzipped) << headers;
        // --compressed makes curl offer compression and undo it on arrival, so both proxies must
        // deliver the same text whichever way it travelled.
        EXPECT_EQ(Curl("--compressed " + s_nginx->Url("/text.txt"), c.proxy), text);
    }
}

// The tunnel carries TLS between curl and the server. -k is needed because the certificate is
// signed by itself, and -nodes leaves the key without a passphrase, so that the server starts
// without asking for one.
TEST_F(WWWProxyTest, ConnectTunnelReachesATlsServer) {
    std::string dir = s_engine->Root().Path() + "/tls";
    test::Run("mkdir -p " + Quote(dir) + " && cd " + Quote(dir) +
              " && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 1 -subj "
              "/CN=localhost "
              "2>/dev/null");
    int port = test::FreePort();
    // The cd lets the server find the key and certificate by their bare names. -www makes it
    // answer a GET with a status page about itself.
    CPeer server("cd " + Quote(dir) + " && exec openssl s_server -quiet -www -accept 127.0.0.1:" +
                 std::to_string(port) + " -cert cert.pem -key key.pem >/dev/null 2>&1");
    ASSERT_TRUE(server.WaitListening(port));
    std::string out = Curl("-k -v https://127.0.0.1:" + std::to_string(port) + "/ 2>&1");
    // The first text comes from curl's trace and is the proxy's reply to CONNECT; the second comes
    // from the page of the TLS server and shows that data passed both ways through the tunnel.
    EXPECT_NE(out.find("200 Connection established"), std::string::npos) << out;
    EXPECT_NE(out.find("s_server"), std::string::npos) << out;
}

// Bans by a word in the address, then approves by the page the browser came from. The site entries
// stay in the engine's list after this test, so other tests sharing that engine must keep the word
// "forbidden" out of their URLs.
TEST_F(WWWProxyTest, BannedSitesGetTheBannedPageUnlessApproved) {
    {
        CUsers* users = EngineApp().Users();
        // The user is changed under the list's lock, and the enclosing block releases it before
        // any request is sent.
        CSingleLock lock(&users->GetLock(), TRUE);
        CUser* user = users->Find(kUser);
        ASSERT_NE(user, nullptr);
        user->m_audit = 1;
        user->m_auditSwitches[CUser::kAuditBannedAccess] = 1;
    }
    CSites* sites = EngineApp().Sites();
    auto ban = std::make_unique<CSite>();
    ban->m_name = ban->m_address = "forbidden";
    // The ban is by string: the address is the bare word "forbidden", and the request meets it
    // through its path, /forbidden.html, not through its host.
    ban->m_banned = ban->m_banByString = 1;
    ASSERT_TRUE(sites->Add(std::move(ban)));
    auto approve = std::make_unique<CSite>();
    approve->m_name = approve->m_address = "http://good.test/*";
    approve->m_approved = approve->m_approveByUrl = 1;
    ASSERT_TRUE(sites->Add(std::move(approve)));
    File("forbidden.html", "secret\n");

    std::string banned = Curl("-i " + s_nginx->Url("/forbidden.html"));
    // rfind with position 0 can only match at the very start, so this asks whether the answer
    // begins with the status line.
    EXPECT_EQ(banned.rfind("HTTP/1.0 403", 0), 0u) << banned;
    EXPECT_NE(banned.find("has been banned by your system administrator"), std::string::npos);
    EXPECT_EQ(banned.find("secret"), std::string::npos);
    // The root is quoted but the star is outside the quotes, so that the shell still expands it to
    // the audit files.
    std::string audit =
        test::Run("cat " + Quote(s_engine->Root().Path()) + "/Brackenfold/Data/Audit/* 2>/dev/null").output;
    EXPECT_NE(audit.find(s_nginx->Url("/forbidden.html")), std::string::npos) << audit;

    // curl's -e sends a Referer. The URL asked for is still the banned one and does not match the
    // approved pattern; the referring page at good.test does, and that opens the way.
    EXPECT_EQ(Curl("-e http://good.test/index.html " + s_nginx->Url("/forbidden.html")), "secret\n");
}

// Chains a second proxy to tinyproxy. The page alone would not prove the detour, because nginx can
// also be reached directly; the path in tinyproxy's log does.
TEST_F(WWWProxyTest, UpstreamProxySeesTheRequests) {
    std::string dir = s_engine->Root().Path() + "/tinyproxy";
    int port = test::FreePort();
    test::Run("mkdir -p " + Quote(dir));
    // LogLevel Connect makes tinyproxy write down the requests it takes, which the last check
    // reads.
    std::ofstream(dir + "/tinyproxy.conf") << "Port " << port << "\nListen 127.0.0.1\nTimeout 30\nLogFile \""
                                           << dir << "/tinyproxy.log\"\nLogLevel Connect\nMaxClients 20\n";
    CPeer upstream("exec tinyproxy -d -c " + Quote(dir + "/tinyproxy.conf") + " >/dev/null 2>&1");
    ASSERT_TRUE(upstream.WaitListening(port));
    // Capturing by reference is sound here because AddProxy calls the function before it returns.
    CWWWProxy* chained = AddProxy([&](CWWWProxy& p) {
        p.m_upstreamEnabled = 1;
        p.m_httpUpstreamHost = "127.0.0.1";
        p.m_httpUpstreamPort = port;
    });
    File("up.html", "via upstream\n");
    // The credentials are extra: tinyproxy asks for none, and the page must arrive although the
    // browser sends a Proxy-Authorization header.
    EXPECT_EQ(Curl("-U someone:secret " + s_nginx->Url("/up.html"), chained), "via upstream\n");
    std::string log = test::Run("cat " + Quote(dir + "/tinyproxy.log")).output;
    EXPECT_NE(log.find("/up.html"), std::string::npos) << log;
}

TEST_F(WWWProxyTest, RefusedServerIsTriedFourTimesThenTheBrowserGets503) {
    // Event logging is switched on for this proxy because the attempts are counted from the log
    // lines it writes.
    CWWWProxy* logged = AddProxy([](CWWWProxy& p) { p.m_logEvents = 1; });
    // A port that was just free and on which nothing is started, so that connections to it are
    // refused.
    int closed = test::FreePort();
    std::string out = Curl("-i http://127.0.0.1:" + std::to_string(closed) + "/", logged);
    EXPECT_EQ(out.rfind("HTTP/1.0 503", 0), 0u) << out;
    std::string log =
        test::Run("cat " + Quote(s_engine->Root().Path()) + "/Brackenfold/Data/Logs/*.log").output;
    size_t attempts = 0;
    // A log line for an attempt holds the port and the address between tabs. The tab in front
    // keeps the port from matching the tail of a longer number.
    std::string marker = "\t" + std::to_string(closed) + "\t127.0.0.1";
    for (size_t at = log.find(marker); at != std::string::npos; at = log.find(marker, at + 1))
        ++attempts;
    // The log is read after curl has its 503, so the attempts for this request are over by then.
    // The count is exact: a fifth try fails the test just as a missing one does.
    EXPECT_EQ(attempts, 4u) << log;
}

// The page has to name the host and the port and say that the name was at fault, not the
// connection. The two blanks after the full stop belong to the expected text.
TEST_F(WWWProxyTest, NameThatDoesNotResolveIsSaidSo) {
    std::string out = Curl("-i http://no-such-host.invalid:8080/");
    EXPECT_EQ(out.rfind("HTTP/1.0 503", 0), 0u) << out;
    EXPECT_NE(
        out.find("Unable to connect to no-such-host.invalid, port 8080.  No address could be found for the "
                 "server's name."),
        std::string::npos)
        << out;
}

// Requests that must not go anywhere, each answered with a page of the proxy's own.
TEST_F(WWWProxyTest, MalformedAndLoopingRequestsAreRefused) {
    // The port is needed to aim requests at the proxy itself: the last two cases name its own
    // address, once as a number and once as localhost, and must get 403 instead of a connection
    // back to itself.
    std::string port = std::to_string(s_proxy->m_port);
    // 70000 bytes in one header line go beyond what the proxy takes as a header, which is answered
    // with 431.
    std::string huge(70000, 'x');
    struct Case {
        std::string request;
        std::string status;
    } cases[] = {
        {"GET http://127.0.0.1:" + std::to_string(s_nginx->Port()) + "/ HTTP/1.1\r\nX-Big: " + huge +
             "\r\n\r\n",
         "431"},
        {"GET / HTTP/1.1\r\n\r\n", "400"},
        {"GET http://127.0.0.1:" + port + "/ HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n\r\n", "403"},
        {"GET http://localhost:" + port + "/x HTTP/1.0\r\n\r\n", "403"},
    };
    for (const Case& c : cases) {
        std::string file = s_engine->Root().Path() + "/request";
        std::ofstream(file) << c.request;
        // nc closes its sending side once the file has ended, and timeout bounds the exchange
        // should the proxy neither answer nor close.
        std::string answer =
            test::Run("timeout 10 nc -N -q 2 127.0.0.1 " + port + " < " + Quote(file)).output;
        // "HTTP/1.0 " is 9 characters and the status 3, hence 12. The failure message is cut to 80
        // characters so that the oversized header does not flood the report.
        EXPECT_EQ(answer.substr(0, 12), "HTTP/1.0 " + c.status) << c.request.substr(0, 80);
    }
}

// Requests whose header could be read otherwise by an origin than by the proxy: each is refused
// before any connection is made. The origin writes down whatever reaches it.
TEST_F(WWWProxyTest, HostileRequestsAreRefusedAndReachNoOrigin) {
    CRecordingOrigin origin(s_engine->Root().Path());
    // Url() gives the absolute form that a proxy expects in a request line; the Host line names
    // the same origin, so each case differs from a sound request only in the oddity it is named
    // for.
    std::string url = origin.Url("/x"), host = "Host: 127.0.0.1:" + std::to_string(origin.Port()) + "\r\n";
    // A complete request placed behind "hello" in the case with two lengths. With a length of 5 it
    // would be the next request, with the larger length it would be part of the body.
    std::string smuggled = "GET " + origin.Url("/smuggled") + " HTTP/1.0\r\n\r\n";
    std::string post = "POST " + url + " HTTP/1.1\r\n" + host;
    std::string badRequest = "HTTP/1.0 400 Bad Request\r\n";
    // Strings with a NUL carry the s suffix, which keeps the literal's full length; a plain
    // literal would end at the NUL and the case would test nothing. The status is compared as a
    // whole line, with its reason phrase and line end.
    struct Case {
        std::string name, request, status;
    } cases[] = {
        {"NUL in a header line", "GET " + url + " HTTP/1.1\r\n" + host + "X-A: a\0b\r\n\r\n"s, badRequest},
        {"NUL in the request line", "GET " + url + "\0b HTTP/1.1\r\n"s + host + "\r\n", badRequest},
        {"NUL in a CONNECT line",
         "CONNECT 127.0.0.1:"s + std::to_string(origin.Port()) + "\0 HTTP/1.1\r\n\r\n"s, badRequest},
        {"control byte", "GET " + url + " HTTP/1.1\r\n" + host + "X-A: a\x01z\r\n\r\n", badRequest},
        {"tab in the request line", "GET\t" + url + " HTTP/1.1\r\n" + host + "\r\n", badRequest},
        {"negative length", post + "Content-Length: -5\r\n\r\nhello", badRequest},
        {"two lengths",
         post + "Content-Length: 5\r\nContent-Length: " + std::to_string(5 + smuggled.size()) +
             "\r\n\r\nhello" + smuggled,
         badRequest},
        {"two lengths in one line", post + "Content-Length: 5, 9\r\n\r\nhello", badRequest},
        {"length not a number", post + "Content-Length: 5x\r\n\r\nhello", badRequest},
        {"length too large", post + "Content-Length: 99999999999999999999\r\n\r\nhello", badRequest},
        {"blank before the colon", post + "Content-Length : 5\r\n\r\nhello", badRequest},
        {"coding with a blank before the colon",
         post + "Transfer-Encoding : chunked\r\nContent-Length: 3\r\n\r\n0\r\n\r\n", badRequest},
        {"coding and length", post + "Transfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n0\r\n\r\n",
         badRequest},
        {"folded line", post + "X-A: a\r\n Content-Length: 5\r\n\r\nhello", badRequest},
        {"line without colon", "GET " + url + " HTTP/1.1\r\n" + host + "Garbage\r\n\r\n", badRequest},
        {"bare CR", "GET " + url + " HTTP/1.1\r\n" + host + "X-A: a\rContent-Length: 5\r\n\r\nhello",
         badRequest},
        {"empty line inside",
         "GET " + url + " HTTP/1.1\n" + host + "X-A: a\n\r\nContent-Length: 5\r\n\r\nhello", badRequest},
        {"header too large",
         "GET " + url + " HTTP/1.1\r\n" + host + "X-Big: " + std::string(70000, 'x') + "\r\n\r\n",
         "HTTP/1.0 431 Request Header Fields Too Large\r\n"},
    };
    std::string file = s_engine->Root().Path() + "/hostile-request";
    // One file is rewritten for each case, in binary mode and closed at once, so that the bytes
    // socat sends are exactly those of the request.
    for (const Case& c : cases) {
        std::ofstream(file, std::ios::binary) << c.request;
        EXPECT_EQ(RawExchange(file).substr(0, c.status.size()), c.status) << c.name;
    }
    // Checked once after all the cases: a single request let through would have left its bytes in
    // the log. Connections that bring no data leave nothing there.
    EXPECT_EQ(origin.Received(), "");

    // What real clients send still passes: lone LF line ends (made CR LF), a length repeated with the
    // same value, a tab and 8-bit bytes in a value.
    std::ofstream(file, std::ios::binary)
        << "POST " + url + " HTTP/1.0\nContent-Length: 3\ncontent-length: 3\n"
        << "X-A: caf\xc3\xa9\tbar\n\nabc";
    std::string answer = RawExchange(file);
    // The origin has no answer file for /x, so it sends its standard "ok".
    EXPECT_TRUE(answer.starts_with("HTTP/1.0 200 OK\r\n") && answer.ends_with("\r\n\r\nok")) << answer;
    // The log was still empty above, so this is the accepted request alone, byte for byte.
    std::string received = origin.Received();
    EXPECT_TRUE(received.starts_with("POST /x HTTP/1.0\r\n")) << received;
    // Both length lines go on in the spelling they came in, and the tab and the two bytes of the
    // accented letter are unchanged; only the line ends differ from what was sent.
    EXPECT_NE(received.find("\r\nContent-Length: 3\r\ncontent-length: 3\r\nX-A: caf\xc3\xa9\tbar\r\n"),
              std::string::npos)
        << received;
    // Exactly the 3 bytes the length gives follow the empty line.
    EXPECT_TRUE(received.ends_with("\r\n\r\nabc")) << received;
    for (size_t lf = received.find('\n'); lf != std::string::npos; lf = received.find('\n', lf + 1))
        EXPECT_EQ(received[lf - 1], '\r') << received;
    // An ordinary curl POST to the same origin, as a check that the strictness does not stand in
    // the way of a common client.
    EXPECT_EQ(Curl("--data-binary abc " + url), "ok");
}

// Answers whose header the proxy and the browser could read differently never reach the browser:
// the server side closes and the browser gets the bad-gateway page instead.
TEST_F(WWWProxyTest, MalformedOriginAnswersGetTheBadGatewayPage) {
    CRecordingOrigin origin(s_engine->Root().Path());
    // The name serves three ends: the answer's file, the URL path that selects it and the label in
    // a failure. The last case hides its NUL in an interim 100 answer, so that header is judged as
    // strictly as the final one.
    struct Case {
        std::string name, answer;
    } cases[] = {
        {"two-lengths", "HTTP/1.1 200 OK\r\nContent-Length: 6\r\nContent-Length: 40\r\n\r\nsecret and more"},
        {"length-list", "HTTP/1.1 200 OK\r\nContent-Length: 6, 40\r\n\r\nsecret and more"},
        {"negative", "HTTP/1.1 200 OK\r\nContent-Length: -6\r\n\r\nsecret"},
        {"nul", "HTTP/1.1 200 OK\r\nX-A: a\0b\r\nContent-Length: 6\r\n\r\nsecret"s},
        {"control", "HTTP/1.1 200 OK\r\nX-A: a\x1b[2J\r\nContent-Length: 6\r\n\r\nsecret"},
        {"nul-status", "HTTP/1.1 200 O\0K\r\nContent-Length: 6\r\n\r\nsecret"s},
        {"bare-cr", "HTTP/1.1 200 OK\r\nX-A: a\rContent-Length: 2\r\n\r\nsecret"},
        {"folded", "HTTP/1.1 200 OK\r\nX-A: a\r\n Content-Length: 2\r\nContent-Length: 6\r\n\r\nsecret"},
        {"blank-colon", "HTTP/1.1 200 OK\r\nTransfer-Encoding : chunked\r\nContent-Length: 6\r\n\r\nsecret"},
        {"interim",
         "HTTP/1.1 100 Continue\r\nX-A: \0\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecret"s},
    };
    for (const Case& c : cases) {
        origin.SetAnswer(c.name, c.answer);
        std::string out = Curl("-i " + origin.Url("/" + c.name));
        // The proxy's own page starts with HTTP/1.0, while the answers here are HTTP/1.1, so the
        // status line also tells who wrote the answer.
        EXPECT_EQ(out.rfind("HTTP/1.0 502 Bad Gateway\r\n", 0), 0u) << c.name << ": " << out;
        // Not even part of the origin's body may follow the error page; every answer in the table
        // contains this word for that purpose.
        EXPECT_EQ(out.find("secret"), std::string::npos) << c.name << ": " << out;
    }

    // Sound answers pass: a length repeated with the same value, and a chunked body whose length
    // line goes (the coding decides where it ends).
    origin.SetAnswer("same-twice", "HTTP/1.1 200 OK\r\nContent-Length: 6\r\ncontent-length: 6\r\n\r\nsecret");
    // Two lengths of 6 agree on where the body ends, so there is nothing to refuse.
    EXPECT_EQ(Curl(origin.Url("/same-twice")), "secret");
    origin.SetAnswer("chunked",
                     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n"
                     "6\r\nsecret\r\n0\r\n\r\n");
    std::string out = Curl("-i " + origin.Url("/chunked"));
    EXPECT_EQ(out.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << out;
    // The origin's length of 3 would cover just the size line "6\r\n" of the first chunk. It must
    // be dropped, because the chunks alone tell the end.
    EXPECT_EQ(out.find("Content-Length"), std::string::npos) << out;
    // All six letters arrive with the framing removed and nothing after them.
    EXPECT_TRUE(out.ends_with("secret")) << out;
}

// An origin that ends its connection after its answer is closed at once, while the browser keeps
// its own connection for its next request: no socket is left in CLOSE-WAIT.
TEST_F(WWWProxyTest, OriginThatEndsIsClosedWhileTheBrowserStays) {
    // This origin closes its connection after each answer, which is the event the test is about.
    CRecordingOrigin origin(s_engine->Root().Path());
    // Two ways for an origin to say that it will close: by HTTP/1.0 itself and by a Connection
    // header. Each body is 5 bytes long, which the reading loop below relies on.
    const std::pair<std::string, std::string> answers[] = {
        {"http10", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nfirst"},
        {"close", "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 5\r\n\r\nclose"},
    };
    // Lists the TCP sockets in CLOSE-WAIT whose far end is the origin's port, which are the
    // proxy's sockets towards it. -H leaves out the heading, so the number of lines is the number
    // of sockets.
    std::string waiting = "ss -Htn state close-wait dport = :" + std::to_string(origin.Port()) + " | wc -l";
    auto closeWaits = [&] { return std::stoi(test::Run(waiting).output); };
    // A plain socket instead of curl, because the connection has to stay open and idle while the
    // sockets are counted.
    int browser = test::ConnectLoopback(static_cast<int>(s_proxy->m_port));
    ASSERT_GE(browser, 0);
    // Without this limit recv would wait forever for an answer that never comes; with it the call
    // fails and so does the ASSERT in the loop.
    timeval patience{5, 0};
    setsockopt(browser, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    for (const auto& [name, answer] : answers) {
        origin.SetAnswer(name, answer);
        std::string request = "GET " + origin.Url("/" + name) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        ASSERT_EQ(send(browser, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
        std::string got;
        char buffer[4096];
        // Done when the header has ended and the text ends with the body's last 5 bytes. Both
        // conditions are needed: "close" can also occur in a header line, and the end of the
        // header may arrive before any of the body.
        while (got.find("\r\n\r\n") == std::string::npos ||
               !got.ends_with(answer.substr(answer.size() - 5))) {
            ssize_t n = recv(browser, buffer, sizeof buffer, 0);
            // Zero means that the proxy closed the browser's connection, and -1 that the time ran
            // out or an error came up; either ends the test.
            ASSERT_GT(n, 0) << name << ": " << got;
            got.append(buffer, static_cast<size_t>(n));
        }
        // The browser is told that its connection stays, although the origin has announced or
        // carried out its own close.
        EXPECT_NE(got.find("Connection: keep-alive"), std::string::npos) << name << ": " << got;
        // The origin's close has surely come in by now.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(closeWaits(), 0) << name << ": " << test::Run("ss -tan").output;
    }
    // Closed only after both rounds: the second request went over the same connection as the
    // first, which shows that it was really kept.
    close(browser);
}

// The echo prints the Proxy-Authorization and Connection headers that nginx received. curl would
// send the credentials as "Basic ...", and the lower-case header name checks that the match does
// not depend on the spelling.
TEST_F(WWWProxyTest, ProxyAuthorizationNeverReachesAnOrigin) {
    std::string echo = Curl("-U someone:secret -H 'proxy-connection: keep-alive' " + s_nginx->Url("/echo"));
    EXPECT_EQ(echo.find("Basic"), std::string::npos) << echo;
    EXPECT_EQ(echo.find("keep-alive"), std::string::npos) << echo;
}

// An origin that holds every request until its gate file exists, then answers "ok"; it writes down
// each request line as it comes.
class CGatedOrigin {
  public:
    // Removes a gate left by an earlier origin in this folder, since with it requests would be
    // answered at once. Each connection has a thread of its own, so many requests can be held
    // together. A request is logged when its header is complete and before the wait for the gate
    // begins.
    explicit CGatedOrigin(const std::string& root) : m_dir(root + "/gated"), m_port(test::FreePort()) {
        test::Run("mkdir -p " + Quote(m_dir) + " && rm -f " + Quote(Gate()) + " && : > " + Quote(Log()));
        std::ofstream(m_dir + "/origin.py")
            << "import os, socket, sys, threading, time\n"
               "gate, log = sys.argv[1], sys.argv[2]\n"
               "server = socket.create_server(('127.0.0.1', int(sys.argv[3])))\n"
               "def serve(c):\n"
               "    data = b''\n"
               "    while b'\\r\\n\\r\\n' not in data:\n"
               "        more = c.recv(65536)\n"
               "        if not more: return\n"
               "        data += more\n"
               "    with open(log, 'ab') as f: f.write(data.split(b'\\r\\n')[0] + b'\\n')\n"
               "    while not os.path.exists(gate): time.sleep(0.05)\n"
               "    try: c.sendall(b'HTTP/1.0 200 OK\\r\\nContent-Length: 2\\r\\n\\r\\nok')\n"
               "    except OSError: pass\n"
               "    c.close()\n"
               "while True:\n"
               "    c, _ = server.accept()\n"
               "    threading.Thread(target=serve, args=(c,), daemon=True).start()\n";
        m_server =
            std::make_unique<CPeer>("exec python3 " + Quote(m_dir + "/origin.py") + " " + Quote(Gate()) +
                                    " " + Quote(Log()) + " " + std::to_string(m_port) + " 2>/dev/null");
        m_server->WaitListening(m_port);
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    // Counts the logged request lines, one for each request that has arrived. The number does not
    // fall when requests are answered or cut off.
    size_t Held() const { return std::stoul(test::Run("wc -l < " + Quote(Log())).output); }
    // Only the file's existence matters. The threads look for it every 0.05 seconds, and it stays
    // open for later requests too.
    void Open() const { std::ofstream(Gate()) << "open"; }

  private:
    std::string Gate() const { return m_dir + "/gate"; }
    std::string Log() const { return m_dir + "/requests"; }

    std::string m_dir;
    int m_port;
    std::unique_ptr<CPeer> m_server;
};

// Cancelling scheduled requests closes the connections whose request carries a scheduled task's
// maximum depth, and only those: the others get their answers once the origin gives them.
TEST_F(WWWProxyTest, CancellingScheduledRequestsClosesOnlyScheduledPrefetchConnections) {
    CGatedOrigin origin(s_engine->Root().Path());
    struct Case {
        std::string name;
        bool prefetcher;  // from a local port of the engine's prefetcher
        std::string header;
        std::string result;  // curl's status and exit code
    };
    // curl reports 000 when it got no status, and exit code 52 when the server closed without
    // sending anything; "200 0" is a normal end. Only a registered port together with
    // DV-Precache-MaxDepth leads to a close: "browser-links" lacks the header and
    // "browser-claiming" lacks the port. The second entry closes the shell quote inside its text
    // to put in another -H.
    const Case cases[] = {
        {"scheduled", true, "DV-Precache-MaxDepth: 2", "000 52"},
        {"scheduled-deeper", true, "DV-Precache-Depth: 1' -H 'DV-Precache-MaxDepth: 3", "000 52"},
        {"browser-links", true, "DV-Precache-Depth: 1", "200 0"},
        {"browser-claiming", false, "DV-Precache-MaxDepth: 2", "200 0"},
        {"browser", false, "X-Plain: 1", "200 0"},
    };
    const std::string dir = s_engine->Root().Path() + "/gated";
    std::vector<std::unique_ptr<CPeer>> curls;
    // Remembers the registered ports so that they can be taken back at the end.
    std::vector<std::pair<std::string, UINT>> peers;
    for (const Case& c : cases) {
        std::string localPort;
        if (c.prefetcher) {
            peers.emplace_back("127.0.0.1", static_cast<UINT>(test::FreePort()));
            // Registered before curl starts, so that the entry is there when the connection comes
            // in. The kind is the same in all the cases with a prefetcher, so the headers alone
            // make the difference among them.
            EngineApp().HttpServices().PrefetchPeers().Add(peers.back().first, peers.back().second,
                                                           PrefetchPeerKind::browser);
            // Binds curl to the registered port; with a port chosen by the system the proxy could
            // not match the connection to its entry.
            localPort = "--local-port " + std::to_string(peers.back().second) + " ";
        }
        std::string result = Quote(dir + "/" + c.name);
        // No exec here, because the shell has to outlive curl to append its exit code. The file
        // first gets the status and then the code, for example "200" and " 0".
        curls.push_back(std::make_unique<CPeer>("curl -s --max-time 60" + ProxyOption() + localPort + "-H '" +
                                                c.header + "' -o /dev/null -w '%{http_code}' " +
                                                origin.Url("/" + c.name) + " > " + result +
                                                "; echo \" $?\" >> " + result));
    }
    // Empty until the exit code has been written, so a result is either complete or absent; a
    // status without its code is never taken as final.
    auto resultOf = [&](const Case& c) {
        std::ifstream file(dir + "/" + c.name);
        std::string status, exit;
        file >> status >> exit;
        return exit.empty() ? "" : status + " " + exit;
    };
    // All the requests must be waiting at the origin before the cancelling, since one that arrived
    // later would escape it and be answered.
    ASSERT_TRUE(test::WaitFor([&] { return origin.Held() == std::size(cases); }, 30000)) << origin.Held();

    // Handed to the engine's own thread instead of being called from the test's.
    s_engine->OnEngineThread([] { EngineApp().CancelScheduledRequests(); });
    // Waits for the cancelled ones while the gate is still shut, so their end can only come from
    // the cancelling and not from an answer.
    for (const Case& c : cases) {
        if (c.result == "200 0") continue;
        EXPECT_TRUE(test::WaitFor([&] { return !resultOf(c).empty(); }, 30000)) << c.name;
    }
    // From here on the connections that were spared get their "ok".
    origin.Open();
    for (const Case& c : cases) {
        test::WaitFor([&] { return !resultOf(c).empty(); }, 30000);
        EXPECT_EQ(resultOf(c), c.result) << c.name;
    }
    // A later test may be given the same port number, and its connection must not then count as
    // the prefetcher's.
    for (const auto& [address, port] : peers)
        EngineApp().HttpServices().PrefetchPeers().Remove(address, port);
}

// A page of the proxy's own for the host form.test, as a later feature adds one: it reads the posted
// form (up to 16 bytes) and answers with what it got.
class FormPage final : public RequestStep {
  public:
    // The same class gives two steps: one that asks for the body, and one that writes the page
    // once the body is there.
    explicit FormPage(bool reading) : m_reading(reading) {}
    StepResult Run(WWWRequest& request, IHttpStepContext&, IHttpResponder& responder) const override {
        // For any other host the step lets the request go on, so it can stay registered without
        // touching the other tests.
        if (request.header.m_host.value != "form.test") return StepResult::proceed;
        // The limit is 16 bytes. The result goes back to the caller as it is, so the responder
        // decides how the request proceeds while the body is still coming in.
        if (m_reading) return responder.ReadRequestBody(16);
        // The body is put into the page as received; the test prints it back to see that it is
        // complete.
        responder.ServePage(200, "got [" + request.body + "]");
        return StepResult::answered;
    }

  private:
    bool m_reading;
};

TEST_F(WWWProxyTest, PageOfTheProxysOwnReadsTheFormAndKeepsTheConnection) {
    // Static because the steps stay registered with the engine after the test body has returned.
    static const FormPage read(true), answer(false);
    // The initialiser of a static runs once, so entering the test body again does not add the
    // steps a second time.
    static const bool added = [] {
        CHttpSteps& steps = EngineApp().HttpServices().Steps();
        // The place is taken from the steps already registered for the phase, namely the second of
        // them. The reading step is added ahead of the answering one, because the page needs the
        // whole body.
        const RequestStep* target = steps.Of(CHttpSteps::Phase::request)[1];
        steps.Add(CHttpSteps::Phase::request, read, target);
        steps.Add(CHttpSteps::Phase::request, answer, target);
        return true;
    }();
    ASSERT_TRUE(added);
    // The body comes apart from its header, in two pieces; the next request follows on the same
    // connection once the page went.
    const std::string port = std::to_string(s_proxy->m_port);
    // The first body of 7 bytes arrives as 4 and then 3, with pauses, so the proxy has to wait for
    // the rest instead of answering on the first piece. The second request asks for the close, and
    // the last sleep keeps the sending side open until its page has come.
    std::string out =
        test::Run(
            "(printf 'POST http://form.test/form HTTP/1.1\\r\\nHost: form.test\\r\\nContent-Length: "
            "7\\r\\n\\r\\n';"
            " sleep 0.3; printf 'a=1&'; sleep 0.3; printf 'b=2'; sleep 0.3;"
            " printf 'POST http://form.test/form HTTP/1.1\\r\\nHost: form.test\\r\\nContent-Length: 2\\r\\n"
            "Connection: close\\r\\n\\r\\nok'; sleep 2) | socat -t 10 -T 10 - TCP:127.0.0.1:" +
            port)
            .output;
    // The ampersand may appear escaped for HTML or as it is; either form shows that both pieces
    // were joined.
    size_t first = out.find("got [a=1&amp;b=2]");
    if (first == std::string::npos) first = out.find("got [a=1&b=2]");
    EXPECT_NE(first, std::string::npos) << out;
    EXPECT_NE(out.find("Connection: keep-alive"), std::string::npos) << out;
    // Searched from the first page onwards, so the second answer must come after it on the same
    // connection.
    EXPECT_NE(out.find("got [ok]", first), std::string::npos) << out;
    // Past the limit: the 413 page, and the connection ends.
    std::string code = Curl(
        "-o /dev/null -w '%{http_code}' -H 'Expect:' --data-binary 'a=0123456789abcdef' "
        "http://form.test/form");
    // The body is 2 + 16 = 18 bytes, two more than the step allows.
    EXPECT_EQ(code, "413");
}

// The proxy with its cache, in an engine whose state folder outlives it so that it can be
// restarted; nginx's access log tells which requests reached the origin.
class WWWCacheTest : public WWWProxyTest {
  protected:
    // Replaces the base class's setup instead of extending it. The state folder and nginx both lie
    // under s_root, not under a root of the engine, so a restart leaves the stored answers, the
    // pages and the access log in place.
    static void SetUpTestSuite() {
        s_root = std::make_unique<TempRoot>();
        s_state = s_root->Use("state");
        test::Run("mkdir -p " + Quote(s_state));
        StartEngine();
        s_nginx = new CNginx(s_root->Path());
    }
    // The folder goes last, because nginx and the engine both keep files under it.
    static void TearDownTestSuite() {
        delete s_nginx;
        CEngineSuite::TearDownTestSuite();
        s_root.reset();
    }
    // Used for the setup and again for the restart. The proxy is added anew each time, so s_proxy
    // points into the current engine.
    static void StartEngine() {
        s_engine = new test::CEngineUnderTest(s_state);
        // An engine started on the kept state may already know the user, so the user is added only
        // when the lookup finds none.
        if (!EngineApp().Users()->Find(kUser)) s_engine->AddAssumedUser(kUser, "127.0.0.1");
        s_proxy = AddProxy();
    }
    // The defaults: a copy is served until it is 1200 minutes old.
    void TearDown() override { SetPolicy(2, 1200); }

    // Sets when a stored copy is checked with the origin. As the policy cases use it, 0 asks at
    // every request, 1 does not ask, and 2 asks once the copy is older than the minutes given. The
    // final Load is what makes the written values take effect.
    static void SetPolicy(int32_t compare, int32_t minutes) {
        CEngineSettings& settings = EngineApp().Settings();
        settings.SetInt(HttpCacheSettings::kSection, "Compare", compare);
        settings.SetInt(HttpCacheSettings::kSection, "CompMinutes", minutes);
        settings.Load<HttpCacheSettings>();
    }

    inline static std::unique_ptr<TempRoot> s_root;
    inline static std::string s_state;
};

// The first GET fills the cache, the next two are served from it. The origin's log, the traffic
// totals and the user's account each have to agree with that.
TEST_F(WWWCacheTest, SecondGetIsAnsweredFromTheCacheAndBooked) {
    std::string page(10000, 'c');
    File("cached.html", page);
    ASSERT_EQ(Curl(s_nginx->Url("/cached.html")), page);
    // Storing may finish after the browser has its answer, so the test waits for the copy before
    // it relies on it.
    ASSERT_TRUE(test::WaitFor([] { return IsCached("/cached.html"); }));
    int32_t cacheSent = EngineApp().Traffic().Get(CTrafficTotals::kCacheSent);
    int32_t cacheRead = EngineApp().Traffic().Get(CTrafficTotals::kCacheRead);
    uint64_t toClient = Booked(CUser::kBytesToClient);
    // Two answers from the cache on one browser connection: the rebuilt header keeps it open.
    std::string trace = s_root->Path() + "/trace";
    // The trace goes to a file of its own, which leaves nothing but the two bodies in the output
    // and allows an exact comparison.
    std::string out =
        test::Run("curl -sv --max-time 20" + ProxyOption() + s_nginx->Url("/cached.html") + " --next" +
                  ProxyOption() + s_nginx->Url("/cached.html") + " 2>" + Quote(trace))
            .output;
    EXPECT_EQ(out, page + page);
    std::string log = test::Run("cat " + Quote(trace)).output;
    EXPECT_NE(log.find("Re-using existing connection"), std::string::npos) << log;
    // A single line for three requests: nginx saw only the first.
    EXPECT_EQ(OriginHits("/cached.html"), std::vector<std::string>{"GET 200"});
    // Two bodies of 10000 bytes are the least that must be counted; the headers may add to it.
    EXPECT_GE(EngineApp().Traffic().Get(CTrafficTotals::kCacheSent) - cacheSent, 2 * 10000);
    EXPECT_GT(EngineApp().Traffic().Get(CTrafficTotals::kCacheRead), cacheRead);
    EXPECT_TRUE(test::WaitFor([&] { return Booked(CUser::kBytesToClient) - toClient >= 2 * 10000; }));
}

// Each policy on a stored copy: what reaches the origin, and what the browser gets when the origin
// says the copy is current or sends a newer page.
TEST_F(WWWCacheTest, PolicyDecidesWhenTheOriginIsAsked) {
    // The name is both the page's file name and, by its extension, part of the case: ".php" is
    // what puts the last one on the always-check list.
    struct Case {
        std::string name;
        int32_t compare;
        bool changed;  // the page changed at the origin after it was stored
        std::vector<std::string> hits;
        bool newBody;
        std::vector<std::string> hitsAfter;  // after one more request under the policy that serves
    } cases[] = {
        {"never.html", 1, true, {"GET 200"}, false, {"GET 200"}},
        {"young.html", 2, true, {"GET 200"}, false, {"GET 200"}},
        {"always.html", 0, false, {"GET 200", "GET 304"}, false, {"GET 200", "GET 304"}},
        {"changed.html", 0, true, {"GET 200", "GET 200"}, true, {"GET 200", "GET 200"}},
        // The always-check list (".php") overrides a policy that would serve.
        {"script.php", 1, false, {"GET 200", "GET 304"}, false, {"GET 200", "GET 304", "GET 304"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = File(c.name, "first " + c.name);
        // Gives the page a time well before the moment it is stored, so an unchanged page counts
        // as current when the origin is asked with the copy's time.
        test::Run("touch -d '2 hours ago' " + Quote(path));
        ASSERT_EQ(Curl(s_nginx->Url("/" + c.name)), "first " + c.name);
        ASSERT_TRUE(test::WaitFor([&] { return IsCached("/" + c.name); }));
        if (c.changed) {
            // Later than the stored copy's time, even within the same second.
            test::Run("touch -d '1 minute' " + Quote(File(c.name, "second " + c.name)));
        }
        // With compare 2 a copy that is a few seconds old is far below 1200 minutes, so it is
        // served although the page has changed.
        SetPolicy(c.compare, 1200);
        EXPECT_EQ(Curl(s_nginx->Url("/" + c.name)), (c.newBody ? "second " : "first ") + c.name);
        // "GET 304" means that the origin was asked and found the copy current; a second "GET 200"
        // means that it sent the page again.
        EXPECT_EQ(OriginHits("/" + c.name), c.hits);
        // From here on copies are served unasked, so the next answer shows what the cache holds.
        // Just the ".php" page is still checked, which adds one more 304 to its list.
        SetPolicy(1, 1200);
        // A newer page may still be on its way into the cache. The lookup itself does not reach
        // the origin and leaves the hits as they are.
        ASSERT_TRUE(test::WaitFor([&] { return IsCached("/" + c.name); }));
        // What the browser got the second time is what the cache holds now.
        EXPECT_EQ(Curl(s_nginx->Url("/" + c.name)), (c.newBody ? "second " : "first ") + c.name);
        EXPECT_EQ(OriginHits("/" + c.name), c.hitsAfter);
    }
}

// A browser asking whether its own copy is current gets the proxy's 304 from the cache.
TEST_F(WWWCacheTest, BrowsersCopyCurrentGets304) {
    std::string path = File("mine.html", "my page");
    test::Run("touch -d '2 hours ago' " + Quote(path));
    ASSERT_EQ(Curl(s_nginx->Url("/mine.html")), "my page");
    ASSERT_TRUE(test::WaitFor([] { return IsCached("/mine.html"); }));
    // An HTTP date ends in GMT where date -R writes +0000, hence the sed; tr removes the newline,
    // which would otherwise land inside the header. The time is the present one, later than the
    // page's, so the browser's copy is current.
    std::string out = Curl(
        "-i -H 'If-Modified-Since: " + test::Run("date -u -R | tr -d '\\n' | sed 's/+0000/GMT/'").output +
        "' " + s_nginx->Url("/mine.html"));
    EXPECT_EQ(out.rfind("HTTP/1.0 304", 0), 0u) << out;
    // nginx's log still has only the first fetch, so the 304 was the proxy's own.
    EXPECT_EQ(OriginHits("/mine.html"), std::vector<std::string>{"GET 200"});
}

TEST_F(WWWCacheTest, AnswersTheCacheMustNotKeepReachTheOriginEveryTime) {
    test::Run("mkdir -p " + Quote(s_nginx->Www() + "/nostore"));
    File("nostore/page.html", "private page");
    File("asked.html", "asked every time");
    // One case for each side that can forbid a stored answer: the origin in its answer and the
    // browser in its request.
    struct Case {
        std::string path;
        std::string headers;
    } cases[] = {
        {"/nostore/page.html", ""},                       // the origin says no-store
        {"/asked.html", "-H 'Cache-Control: no-cache'"},  // the browser says no-cache
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Asks twice, because the first request reaches the origin in any case; only the second
        // shows whether a stored copy was used.
        for (int i = 0; i < 2; ++i)
            EXPECT_NE(Curl(c.headers + " " + s_nginx->Url(c.path)), "");
        EXPECT_EQ(OriginHits(c.path).size(), 2u);
    }
    EXPECT_FALSE(IsCached("/nostore/page.html"));
}

// A HEAD answer has the header of the page but no body. Kept under the same URL, it would give the
// next browser an empty page.
TEST_F(WWWCacheTest, HeadIsNotKeptAsTheGetAnswer) {
    File("headfirst.html", "body of the page");
    EXPECT_EQ(Curl("-o /dev/null -w '%{http_code}' -I " + s_nginx->Url("/headfirst.html")), "200");
    EXPECT_FALSE(IsCached("/headfirst.html"));
    EXPECT_EQ(Curl(s_nginx->Url("/headfirst.html")), "body of the page");
    ASSERT_TRUE(test::WaitFor([] { return IsCached("/headfirst.html"); }));
    EXPECT_EQ(Curl(s_nginx->Url("/headfirst.html")), "body of the page");
    // Three requests for the page made two lines: the HEAD left nothing to serve, the first GET
    // went to nginx and filled the cache, and the second was answered from it.
    EXPECT_EQ(OriginHits("/headfirst.html"), (std::vector<std::string>{"HEAD 200", "GET 200"}));
}

// A stored answer far larger than the socket buffers goes out as a slow browser takes it.
TEST_F(WWWCacheTest, LargeCachedAnswerArrivesWholeAtTheBrowsersPace) {
    // 20000000 bytes is small enough to be kept, unlike the 100 MB download of the proxy's own
    // suite.
    std::string path = s_nginx->Www() + "/large.bin";
    test::Run("head -c 20000000 /dev/urandom > " + Quote(path));
    std::string expected = test::Run("sha256sum < " + Quote(path)).output;
    // Kept as a string so that the second fetch can add its rate limit and is otherwise the same
    // command.
    std::string fetch = "curl -s --max-time 60" + ProxyOption() + s_nginx->Url("/large.bin");
    ASSERT_EQ(test::Run(fetch + " | sha256sum").output, expected);
    ASSERT_TRUE(test::WaitFor([] { return IsCached("/large.bin"); }));
    // At 10M a second the transfer takes about two seconds, so the proxy has to send in step with
    // the reader, and the checksum shows that no part was lost or repeated.
    EXPECT_EQ(test::Run(fetch + " --limit-rate 10M | sha256sum").output, expected);
    EXPECT_EQ(OriginHits("/large.bin"), std::vector<std::string>{"GET 200"});
    test::Run("rm -f " + Quote(path));
}

// Runs last in the suite: the engine is replaced.
TEST_F(WWWCacheTest, RestartedEngineStillAnswersFromTheCache) {
    File("kept.html", "kept across restarts");
    ASSERT_EQ(Curl(s_nginx->Url("/kept.html")), "kept across restarts");
    ASSERT_TRUE(test::WaitFor([] { return IsCached("/kept.html"); }));
    // The old engine is gone before the new one opens the same state folder. Until StartEngine has
    // run, s_engine and s_proxy point to deleted objects.
    delete s_engine;
    StartEngine();
    // No waiting here: the answer was stored before the restart, so the new engine must know it
    // from the state folder as soon as it is up.
    ASSERT_TRUE(IsCached("/kept.html"));
    EXPECT_EQ(Curl(s_nginx->Url("/kept.html")), "kept across restarts");
    // nginx ran on through the restart, so its log covers both engines and would show a second
    // fetch.
    EXPECT_EQ(OriginHits("/kept.html"), std::vector<std::string>{"GET 200"});
}

}  // namespace
