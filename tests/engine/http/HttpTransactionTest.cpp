// One HTTP request driven through its transaction with a fake origin, browser and service context:
// no socket and no engine. The answer's header edits, the relay choice, the body's consumers and
// the cache as an origin.
#include "engine/http/HttpTransaction.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/http/AnswerConsumer.h"
#include "engine/http/HttpCache.h"
#include "engine/http/HttpResponder.h"
#include "engine/http/WWWTexts.h"
#include "engine/rules/AdSites.h"
#include "engine/rules/WordList.h"
#include "shared/records/HttpHeaderCheck.h"
#include "tests/engine/http/FakeHttpSides.h"
#include "tests/platform/TempRoot.h"

namespace {

using test::CFakeBrowser;
using test::CFakeOrigin;
using test::CFakeStepContext;

constexpr const char* kKeepAliveGet = "GET http://example.test/a HTTP/1.1\r\nHost: example.test\r\n\r\n";
constexpr const char* kClosingGet = "GET http://example.test/a HTTP/1.0\r\n\r\n";

// The fixture wires one transaction to the fakes. Nothing runs by itself: Start carries the
// request up to the connect, then the test plays the origin by calling Connect, Answer, Relay or
// Close, and each call runs the transaction synchronously, so results can be read on the next
// line.
class HttpTransactionTest : public ::testing::Test {
  protected:
    HttpTransactionTest() : m_steps(CHttpSteps::Standard()), m_context(m_origin) {
        m_context.addresses["example.test"] = "192.0.2.10";
    }

    // Replaces the previous transaction, so a reference returned by an earlier call dangles after
    // the next one. When Admit refuses the request, Start is not called, but the transaction is
    // still returned so that its stage can be read. The body argument stands for the bytes that
    // came in the same read as the header.
    CHttpTransaction& Start(const std::string& request, const std::string& body = "") {
        m_transaction = std::make_unique<CHttpTransaction>(m_steps, m_context, m_browser);
        if (m_transaction->Admit(request, http::CheckHeader(request, http::MessageKind::request)))
            m_transaction->Start(body);
        return *m_transaction;
    }

    // The order of these members matters. m_context is built from m_origin, so the origin must
    // come before it, and m_transaction comes last so that it is destroyed first, while the steps,
    // context and browser it was given still exist.
    CHttpSteps m_steps;
    CFakeOrigin m_origin;
    CFakeBrowser m_browser;
    CFakeStepContext m_context;
    std::unique_ptr<CHttpTransaction> m_transaction;
};

// What the origin does next: answer bytes the socket reads, body bytes the kernel relays, its close.
struct Event {
    // An answer goes through the transaction, which may hold, edit or count it. A relay puts the
    // bytes straight into the browser's received string, as the kernel would, so it fits only once
    // the body has been handed to the relay.
    enum Kind { answer, relay, close } kind;
    std::string bytes;
};

TEST_F(HttpTransactionTest, AnswersReachTheBrowserEditedAndEndAsTheirLengthSays) {
    struct Case {
        const char* name;
        const char* request;
        std::vector<Event> events;
        std::string browserGets;
        std::vector<bool> completions;  // each answer's end: whether the connection stays
        // Counts body bytes only, not the header. With no header at all everything is body:
        // "garbage\r\n" is 9 bytes and "more" is 4, hence 13 in the last case.
        int64_t bodyNoted;              // bytes the request's record counts as received
    };
    // A connection stays open only if the browser asked for that and the body's end is known. A
    // length of 5 with 5 bytes gives true even though the origin said close, since that header
    // concerns the origin's side. With 3 bytes of 10 the browser can learn of the loss only from
    // the close, so the completion is false. A HEAD answer keeps its length of 99 yet ends at
    // once, with 0 bytes counted.
    const Case cases[] = {
        {"length, body with the header",
         kKeepAliveGet,
         {{Event::answer, "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 5\r\n\r\nhello"}},
         "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 5\r\n\r\nhello",
         {true},
         5},
        {"length, body relayed",
         kKeepAliveGet,
         {{Event::answer, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello"}, {Event::relay, "world"}},
         "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 10\r\n\r\nhelloworld",
         {true},
         10},
        {"browser without keep-alive",
         kClosingGet,
         {{Event::answer, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}},
         "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok",
         {false},
         2},
        {"interim answer dropped",
         kKeepAliveGet,
         {{Event::answer, "HTTP/1.1 103 Early Hints\r\nLink: </s.css>\r\n\r\n"},
          {Event::answer, "HTTP/1.1 204 No Content\r\n\r\n"}},
         "HTTP/1.1 204 No Content\r\nConnection: keep-alive\r\n\r\n",
         {true},
         0},
        {"head has no body",
         "HEAD http://example.test/a HTTP/1.1\r\n\r\n",
         {{Event::answer, "HTTP/1.1 200 OK\r\nContent-Length: 99\r\n\r\n"}},
         "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 99\r\n\r\n",
         {true},
         0},
        {"body cut short",
         kKeepAliveGet,
         {{Event::answer, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhel"}, {Event::close, ""}},
         "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 10\r\n\r\nhel",
         {false},
         3},
        {"no header at all",
         kKeepAliveGet,
         {{Event::answer, "garbage\r\n"}, {Event::relay, "more"}, {Event::close, ""}},
         "garbage\r\nmore",
         {false},
         13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fakes are overwritten in place rather than replaced, because the context and the
        // consumers refer to these very objects. Without the reset, counters such as opened and
        // received would add up over the cases.
        m_browser = CFakeBrowser();
        m_origin = CFakeOrigin();
        CHttpTransaction& transaction = Start(c.request);
        ASSERT_EQ(m_origin.opened, 1);
        // Start returns with the connect still pending, so the stage can be seen here. The browser
        // is not resumed until the origin is connected, otherwise its further body bytes would
        // arrive with nowhere to go.
        EXPECT_EQ(transaction.Stage(), RequestStage::connecting);
        m_origin.Connect();
        EXPECT_EQ(m_browser.resumed, 1);  // the request's body may follow now
        for (const Event& event : c.events) {
            if (event.kind == Event::answer) m_origin.Answer(event.bytes);
            if (event.kind == Event::relay) m_origin.Relay(event.bytes, m_browser.received);
            if (event.kind == Event::close) m_origin.Close();
        }
        EXPECT_EQ(m_browser.received, c.browserGets);
        EXPECT_EQ(m_browser.completions, c.completions);
        EXPECT_EQ(m_browser.answerBytes, c.bodyNoted);
        EXPECT_EQ(transaction.Stage(), RequestStage::finished);
        // Exactly one entry, so the origin is let go once. False means it was not dropped, which
        // holds for the short and the headerless answer too, as there the origin closed by itself.
        EXPECT_EQ(m_origin.finished, std::vector<bool>{false});
        // The expected count is 1 even for the 204 and HEAD answers, which have no body, so it
        // stands for the way chosen and not for bytes moved.
        EXPECT_EQ(m_origin.relayed, 1);  // nothing read the body: the kernel relay took it
    }
}

// A chunked body goes to an HTTP/1.1 browser in chunks of our own, the last one only when the
// origin's body ended with its own, and to an HTTP/1.0 one as its data, ending with the close.
// Malformed framing is never relayed: a 502 while the header has not gone, the connection's end
// after. A header cut short is a 502 too.
TEST_F(HttpTransactionTest, ChunkedAnswersAreFramedAnewAndBadFramingIsRefused) {
    // The three headers show the edit: a Connection line is put right after the status line, and
    // for the HTTP/1.0 browser Transfer-Encoding is taken out, since that version does not know
    // chunks and must take the close as the end.
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const std::string sent =
        "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nTransfer-Encoding: chunked\r\n\r\n";
    const std::string closing = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
    struct Case {
        const char* name;
        std::vector<std::string> answer;
        bool close;                  // the origin closes after the answer
        std::string browserGets;     // or, with a status, the start of the error page's text
        int32_t status;              // of the error page; 0: none
        std::vector<bool> finished;  // the origin let go, dropped or not
        std::vector<bool> completions;
        // The initializer lets a case leave the request out, so it must stay the last field: only
        // the HTTP/1.0 case names its own.
        const char* request = kKeepAliveGet;
    };
    // Sizes are hexadecimal and are parsed before anything goes out. Twenty F digits are 80 bits,
    // more than a 64-bit count holds, so they are refused like "-5". In "bad size after data in
    // one piece" the good chunk "no" is still passed on before "zz" ends the connection, with no
    // last chunk, so the browser can tell the body is incomplete. A Content-Length beside chunked
    // is left out of the header sent, because the two would contradict each other.
    const Case cases[] = {
        {"whole",
         {chunked + "2\r\nok\r\n", "4\r\n and\r\n", "0\r\n\r\n"},
         false,
         sent + "2\r\nok\r\n4\r\n and\r\n0\r\n\r\n",
         0,
         {false},
         {true}},
        {"whole in one piece, extensions and trailer dropped",
         {chunked + "2;x=y\r\nok\r\n0\r\nTrailing: 1\r\n\r\n"},
         false,
         sent + "2\r\nok\r\n0\r\n\r\n",
         0,
         {false},
         {true}},
        {"whole to an HTTP/1.0 browser",
         {chunked + "2\r\nok\r\n", "4\r\n and\r\n", "0\r\n\r\n"},
         false,
         closing + "ok and",
         0,
         {false},
         {false},
         kClosingGet},
        {"length beside it",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 1\r\n\r\n2\r\nok\r\n0\r\n\r\n"},
         false,
         sent + "2\r\nok\r\n0\r\n\r\n",
         0,
         {false},
         {true}},
        {"cut before its end", {chunked + "2\r\nok\r\n"}, true, sent + "2\r\nok\r\n", 0, {false}, {false}},
        {"cut in its size line", {chunked + "2\r\nok\r\n1"}, true, sent + "2\r\nok\r\n", 0, {false}, {false}},
        {"bad size first", {chunked + "-5\r\nhello\r\n"}, false, "The server", 502, {true}, {false}},
        {"overflowing size",
         {chunked + "FFFFFFFFFFFFFFFFFFFF\r\n"},
         false,
         "The server",
         502,
         {true},
         {false}},
        {"bad size later",
         {chunked + "2\r\nok\r\n", "zz\r\nmore\r\n"},
         false,
         sent + "2\r\nok\r\n",
         0,
         {true},
         {false}},
        {"bad size after data in one piece",
         {chunked + "2\r\nok\r\n", "2\r\nno\r\nzz\r\nmore\r\n"},
         false,
         sent + "2\r\nok\r\n2\r\nno\r\n",
         0,
         {true},
         {false}},
        {"header cut mid-line", {"HTTP/1.1 200 OK\r\nContent-Ty"}, true, "The server", 502, {true}, {false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_browser = CFakeBrowser();
        m_origin = CFakeOrigin();
        Start(c.request);
        m_origin.Connect();
        for (const std::string& piece : c.answer)
            m_origin.Answer(piece);
        if (c.close) m_origin.Close();
        // A page is possible only while no byte of the answer has gone to the browser, which is
        // why received must be empty in this branch. In the other one the header is already out
        // and can no longer be changed into an error.
        if (c.status) {
            ASSERT_EQ(m_browser.pages.size(), 1u);
            EXPECT_EQ(m_browser.pages[0].first, c.status);
            // rfind with position 0 can match only at the very start, so this is a test for a
            // prefix. The same form is used for the request lines further down.
            EXPECT_EQ(m_browser.pages[0].second.rfind(c.browserGets, 0), 0u) << m_browser.pages[0].second;
            EXPECT_TRUE(m_browser.received.empty()) << m_browser.received;
        } else {
            EXPECT_EQ(m_browser.received, c.browserGets);
        }
        EXPECT_EQ(m_browser.completions, c.completions);
        // True where the transaction itself gave up on the origin, false where the origin closed
        // or its answer ended. A header cut by the close counts as a refusal, so it gives true
        // although the origin closed first.
        EXPECT_EQ(m_origin.finished, c.finished);
        EXPECT_EQ(m_origin.relayed, 0);  // the framing is read here, never relayed
    }
}

// Text answers through the page scanner: the header waits for the page's head, a page blocked
// before it went gets the banned page, one blocked after it ends the connection, removed bytes come
// back as blanks, gzip is scanned decoded and a coding the scanner cannot read is refused.
TEST_F(HttpTransactionTest, TextAnswersPassTheScanner) {
    TempRoot root;
    // The stream is a temporary, so it is flushed and closed at the end of this statement. That
    // must happen before the word list on the next line reads the file.
    std::ofstream(root.Path() + "/words.txt") << "sex\n";
    CWordList words(root.Path() + "/words.txt");
    CAdSites ads("");
    CAdSite header;
    header.m_fragments = {"/ads/"};
    ads.SetDefault(header, nullptr);
    // The tools carry the lists and contentRule says which of them apply to this request, so both
    // have to be set for a scan to find anything. The context keeps plain pointers to the locals
    // ads and words, which must therefore outlive every Start and Answer below.
    m_context.scanTools.ads = &ads;
    m_context.scanTools.words[kSexWords] = &words;
    m_context.contentRule.ads = true;
    m_context.contentRule.words[kSexWords] = true;
    m_context.contentRule.automaticBan = true;
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: ";
    const std::string sent =
        "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Type: text/html\r\nContent-Length: ";
    const std::string ad = "<body><a href=/ads/1>x</a>ok";  // 28 bytes, 20 of them an ad
    // The length is given because the data holds zero bytes, at the first of which a string built
    // from the bare pointer would end. It has to agree with the Content-Length of 48 in the gzip
    // case.
    const std::string adGzip(
        "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xb3\x49\xca\x4f\xa9\xb4\xb3\x49\x54\xc8\x28\x4a\x4d\xb3"
        "\xd5\x4f\x4c\x29\xd6\x37\xb4\xab\xb0\xd1\x4f\xb4\xcb\xcf\x06\x00\x85\x60\xf4\x71\x1c\x00\x00\x00",
        48);
    struct Case {
        const char* name;
        std::vector<std::string> answer;
        std::string browserGets;
        std::vector<bool> completions;
        bool bannedPage = false;  // then browserGets is where it begins
        bool decoded = false;     // a decoded body goes in chunks, unblocked
    };
    // In the first case the fragment "/ads/" is split over two pieces, so the scanner has to hold
    // back the open tag until the rest comes. The 28 bytes were already promised in the header, so
    // "<body>ok" (8) is followed by 20 blanks. The decoded gzip body has no known length
    // beforehand, so it is sent as chunks of 8 and hexadecimal 14, which is 20. The two blocked
    // cases hold the same 40 bytes in opposite order: only the second has let its header and first
    // 22 bytes go.
    const Case cases[] = {
        {"ad removed, length kept",
         {head + "28\r\n\r\n<body><a href=/ads", "/1>x</a>ok"},
         sent + "28\r\n\r\n<body>ok" + std::string(20, ' '),
         {true}},
        {"blocked in the head",
         {head + "40\r\n\r\n<title>sex</title>", "<body>" + std::string(16, 'x')},
         "HTTP/1.0 403 Forbidden\r\nConnection: close\r\n",
         {false},
         true},
        {"blocked after the head",
         {head + "40\r\n\r\n<body>" + std::string(16, 'x'), "<title>sex</title>"},
         sent + "40\r\n\r\n<body>" + std::string(16, 'x'),
         {false}},
        {"gzip scanned decoded",
         {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: gzip\r\nContent-Length: "
          "48\r\n\r\n" +
          adGzip},
         "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nTransfer-Encoding: chunked\r\nContent-Type: "
         "text/html\r\n\r\n8\r\n<body>ok\r\n14\r\n" +
             std::string(20, ' ') + "\r\n0\r\n\r\n",
         {true},
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_browser = CFakeBrowser();
        m_origin = CFakeOrigin();
        // The context lives through all the cases, unlike the two fakes reset above, so its record
        // of bans must be emptied or a blocked case would be counted again in the next one.
        m_context.banned.clear();
        Start(kKeepAliveGet);
        m_origin.Connect();
        for (const std::string& piece : c.answer)
            m_origin.Answer(piece);
        if (c.bannedPage) {
            // The banned page of the site rules, dated, so only its beginning and text are known.
            EXPECT_EQ(m_browser.received.substr(0, c.browserGets.size()), c.browserGets);
            EXPECT_NE(m_browser.received.find(www::kBannedText), std::string::npos);
        } else {
            EXPECT_EQ(m_browser.received, c.browserGets);
        }
        // The banned page is written to the browser as a complete answer, so it shows up in
        // received and leaves pages empty. Its connection still ends, as does one blocked midway,
        // where the promised length can no longer be met.
        EXPECT_EQ(m_browser.completions, c.completions);
        EXPECT_TRUE(m_browser.pages.empty());
        bool blocked = c.completions == std::vector<bool>{false} && !c.decoded;
        EXPECT_EQ(m_context.banned.size(), blocked ? 1u : 0u);
        // A blocked page drops the origin, whose remaining bytes nobody wants. A page that passed,
        // with or without an ad removed, lets it go in the normal way.
        EXPECT_EQ(m_origin.finished, std::vector<bool>{blocked});
    }
}

TEST_F(HttpTransactionTest, OriginGetsTheRequestAsHttp10WithItsPathAndRemembersTheAddress) {
    // The fixture's known address is removed so that the name counts as unknown and has to be
    // learned from the connection.
    m_context.addresses.clear();
    Start(
        "GET http://example.test/a?b HTTP/1.1\r\nHost: example.test\r\nProxy-Connection: keep-alive\r\n\r\n");
    ASSERT_EQ(m_origin.requests.size(), 1u);
    // Refers into the fake's own list of requests, so it is good only as long as no further
    // request is sent.
    const std::string& sent = m_origin.requests[0];
    EXPECT_EQ(sent.rfind("GET /a?b HTTP/1.0\r\n", 0), 0u) << sent;
    EXPECT_NE(sent.find("Host: example.test\r\n"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("Proxy-Connection"), std::string::npos) << sent;
    m_origin.Connect();
    // A name the DNS cache did not know is remembered with the address the origin was reached at.
    EXPECT_EQ(m_context.remembered["example.test"], "192.0.2.7");
}

TEST_F(HttpTransactionTest, UpstreamProxyGetsTheWholeUrlAndTunnelsPassAsTheyStand) {
    // Each kind of target has its own upstream, so the plain request and the tunnel must come out
    // at different hosts. The request's host and port then name the upstream, while the site
    // survives only in the URL it is sent.
    m_context.upstreams[TargetKind::http] = {true, "192.0.2.99", 3128};
    m_context.upstreams[TargetKind::secure] = {true, "192.0.2.98", 3129};
    CHttpTransaction& get = Start(kKeepAliveGet);
    ASSERT_EQ(m_origin.requests.size(), 1u);
    EXPECT_EQ(m_origin.requests[0].rfind("GET http://example.test/a HTTP/1.0\r\n", 0), 0u)
        << m_origin.requests[0];
    EXPECT_EQ(get.Request().host, "192.0.2.99");
    EXPECT_EQ(get.Request().port, 3128u);

    const std::string connect = "CONNECT example.test:443 HTTP/1.1\r\nHost: example.test:443\r\n\r\n";
    // The first transaction dies here, so get may not be used below. The origin is not reset,
    // which is why the second request is found at index 1.
    CHttpTransaction& tunnel = Start(connect);
    ASSERT_EQ(m_origin.requests.size(), 2u);
    EXPECT_EQ(m_origin.requests[1], connect);
    EXPECT_EQ(tunnel.Request().host, "192.0.2.98");
    m_origin.Connect();
    // The CONNECT was passed on for the upstream to answer, so the tunnel starts with the connect
    // itself and its reply goes to the browser as raw bytes. The direct tunnel in the next test
    // needs OpenTunnel and an answer from the proxy.
    EXPECT_EQ(tunnel.Stage(), RequestStage::tunnel);
    EXPECT_TRUE(tunnel.IsRawRelay());
}

TEST_F(HttpTransactionTest, TheBrowsersFurtherBytesGoToTheOriginOnceTheRequestWent) {
    const std::string post =
        "POST http://example.test/form HTTP/1.1\r\nHost: example.test\r\nContent-Length: 10\r\n\r\n";
    CHttpTransaction& transaction = Start(post, "abc");
    // The request and the 3 body bytes that came with it are queued before the connect. The 7
    // bytes sent later complete the length of 10. In between, the browser must not be read, as the
    // transaction has no place for more.
    ASSERT_EQ(m_origin.requests.size(), 1u);
    EXPECT_EQ(m_origin.requests[0].substr(m_origin.requests[0].size() - 3), "abc");
    EXPECT_FALSE(transaction.TakesRequestBytes()) << "the body waits for the connect";
    m_origin.Connect();
    EXPECT_TRUE(transaction.TakesRequestBytes());
    transaction.ForwardRequestBytes("defghij");
    EXPECT_EQ(m_origin.forwarded, "defghij");
    // Back-pressure: while the origin still holds unsent bytes, the transaction refuses more, so a
    // fast browser cannot fill memory ahead of a slow server.
    m_origin.takesBytes = false;
    EXPECT_FALSE(transaction.TakesRequestBytes()) << "the origin has not sent what it was given";

    // A direct tunnel: the browser hears of it, and what it sent ahead goes to the origin.
    m_origin.forwarded.clear();
    m_browser = CFakeBrowser();
    // Has to be set after the browser's reset and before Start. A client may send its first tunnel
    // bytes without waiting for the 200, and these were read along with the header, so they must
    // be forwarded by hand before raw relaying begins.
    m_browser.pending = "early bytes";
    CHttpTransaction& tunnel = Start("CONNECT example.test:443 HTTP/1.1\r\nHost: example.test:443\r\n\r\n");
    EXPECT_FALSE(tunnel.RelaysRaw());
    m_origin.Connect();
    m_origin.OpenTunnel();
    EXPECT_EQ(tunnel.Stage(), RequestStage::tunnel);
    EXPECT_TRUE(tunnel.RelaysRaw());
    EXPECT_EQ(m_browser.received, "HTTP/1.0 200 Connection established\r\n\r\n");
    EXPECT_EQ(m_origin.forwarded, "early bytes");
    // What matters is that the browser is read again, not how often it was told to go on.
    EXPECT_GE(m_browser.resumed, 1);
}

TEST_F(HttpTransactionTest, RequestsTheProxyRefusesGetItsPageAndReachNoOrigin) {
    // The loop is recognised by resolved address and port: example.test resolves to the address in
    // this set, so only port 8080 leads back to the proxy. Likewise inside.test is refused for
    // what it resolves to, whereas the ban goes by the host's name.
    m_context.ownProxies.insert("192.0.2.10:8080");
    m_context.unreachable.insert("192.0.2.11");
    m_context.addresses["inside.test"] = "192.0.2.11";
    m_context.bannedHosts.insert("banned.test");
    struct Case {
        const char* request;
        int32_t status;
        std::string text;
    };
    const Case cases[] = {
        {"GET /a HTTP/1.1\r\n\r\n", 400, www::kNoHostText},
        {"GET http://example.test:8080/ HTTP/1.1\r\n\r\n", 403, www::kLoopText},
        {"GET http://inside.test/ HTTP/1.1\r\n\r\n", 403, www::kOwnMachineText},
        {"GET http://banned.test/ HTTP/1.1\r\n\r\n", 403, www::kBannedText},
        {"GET ftp://example.test/f HTTP/1.1\r\n\r\n", 503, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        m_browser = CFakeBrowser();
        CHttpTransaction& transaction = Start(c.request);
        // A page of the proxy's own, or a whole answer the proxy built.
        ASSERT_EQ(m_browser.pages.size() + static_cast<size_t>(m_browser.answers), 1u);
        // Refusals reach the browser in two ways: as a page, with status and text apart, or as a
        // complete answer, whose status has to be read from its first line. The check above makes
        // sure that it was just one of them.
        bool page = !m_browser.pages.empty();
        EXPECT_EQ(page ? m_browser.pages[0].first : http::GetStatusCode(m_browser.received), c.status);
        EXPECT_NE((page ? m_browser.pages[0].second : m_browser.received).find(c.text), std::string::npos);
        EXPECT_EQ(transaction.Stage(), RequestStage::finished);
    }
    m_browser = CFakeBrowser();
    // Set only after the loop, because the context is shared and the demand for a login would
    // reach the other cases too. The connection is closed even though the browser asked to keep
    // it.
    m_context.loginRequired = true;
    EXPECT_EQ(Start(kKeepAliveGet).Stage(), RequestStage::finished);
    EXPECT_EQ(m_browser.answers, 1);
    EXPECT_NE(m_browser.received.find(www::kLoginNeededText), std::string::npos);
    EXPECT_EQ(m_browser.completions, std::vector<bool>{false});
    // The origin was not reset anywhere in this test, so the zero covers all the refusals above.
    // The audit list is also kept over the cases, so its single entry proves that the other
    // refusals are not audited.
    EXPECT_EQ(m_origin.opened, 0);
    // The banned site is audited for the user.
    ASSERT_EQ(m_context.audited.size(), 1u);
    EXPECT_EQ(m_context.audited[0].second, "http://banned.test/");
}

TEST_F(HttpTransactionTest, MalformedAnswerDropsTheOriginAndGetsTheBadGatewayPage) {
    Start(kKeepAliveGet);
    m_origin.Connect();
    // Two different lengths leave the end of the body open to dispute, so neither is taken. Header
    // and body came in one piece and nothing had been sent yet, so the whole answer can still
    // become an error page.
    m_origin.Answer("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello");
    ASSERT_EQ(m_browser.pages.size(), 1u);
    EXPECT_EQ(m_browser.pages[0].first, 502);
    EXPECT_EQ(m_origin.finished, std::vector<bool>{true});
    EXPECT_EQ(m_browser.received, "");
}

// What one consumer saw of the body.
struct Seen {
    std::vector<std::string> pieces;
    std::vector<size_t> browserHad;  // the browser's bytes when each piece came
    // A list rather than a flag, so that an end reported twice, or not at all, shows up.
    std::vector<bool> ends;
};

// Reads the body's pieces up to a count, noting what the browser had by then.
class CRecordingConsumer final : public IAnswerConsumer {
  public:
    CRecordingConsumer(Seen& seen, const CFakeBrowser& browser, size_t wanted)
        : m_seen(seen), m_browser(browser), m_wanted(wanted) {}
    // Returning false tells the transaction that this consumer wants no more pieces. With a limit
    // of 2 the first call gives 1 < 2, true, and the second 2 < 2, false. The browser's size is
    // noted during the call, so it shows what had been sent before this piece.
    bool OnPiece(std::string_view piece) override {
        m_seen.pieces.emplace_back(piece);
        m_seen.browserHad.push_back(m_browser.received.size());
        return m_seen.pieces.size() < m_wanted;
    }
    void OnEnd(bool whole) override { m_seen.ends.push_back(whole); }

  private:
    Seen& m_seen;
    const CFakeBrowser& m_browser;
    size_t m_wanted;
};

// A step of the kind a library above adds: it asks for the answer's body.
class AskForTheBody final : public RequestStep {
  public:
    // There must be at least as many Seen entries as limits, since they are matched by index
    // without a check. Entries and browser are held by reference, so both must exist until the
    // consumers have had their end.
    AskForTheBody(std::vector<Seen>& seen, const CFakeBrowser& browser, std::vector<size_t> wanted)
        : m_seen(seen), m_browser(browser), m_wanted(std::move(wanted)) {}
    // The consumers are handed over with ownership and made anew on each run, while the results
    // stay in the caller's vector. The step then lets the chain proceed, so the following step
    // sends the header and finds the consumers already registered.
    StepResult Run(WWWRequest&, IHttpStepContext&, IHttpResponder& responder) const override {
        for (size_t i = 0; i < m_wanted.size(); ++i)
            responder.AddConsumer(std::make_unique<CRecordingConsumer>(m_seen[i], m_browser, m_wanted[i]),
                                  true);
        return StepResult::proceed;
    }

  private:
    std::vector<Seen>& m_seen;
    const CFakeBrowser& m_browser;
    std::vector<size_t> m_wanted;
};

// Once the browser has room again, a paused origin may go on, but only if there is a body to read.
// Here 2 of 5 bytes come with the header, which puts the transaction into relayingBody, and the
// relayed 3 finish it, after which a drain must have no effect.
TEST_F(HttpTransactionTest, BrowserDrainResumesTheOriginOnlyWhileItsBodyIsUnderWay) {
    CHttpTransaction& transaction = Start(kKeepAliveGet);
    m_origin.Connect();
    transaction.OnBrowserDrained();
    EXPECT_EQ(m_origin.resumed, 0) << "before the answer's header";
    m_origin.Answer("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nab");
    ASSERT_EQ(transaction.Stage(), RequestStage::relayingBody);
    transaction.OnBrowserDrained();
    EXPECT_EQ(m_origin.resumed, 1) << "an origin that moves the body itself reads on";
    m_origin.Relay("cde", m_browser.received);
    ASSERT_EQ(transaction.Stage(), RequestStage::finished);
    transaction.OnBrowserDrained();
    EXPECT_EQ(m_origin.resumed, 1) << "after the answer's end";
}

TEST_F(HttpTransactionTest, ConsumersSeeEveryPieceInOrderBeforeTheBrowserAndTheRelayWaits) {
    const std::string header = "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n";
    const std::string browserHeader =
        "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 11\r\n\r\n";
    struct Case {
        const char* name;
        std::vector<size_t> wanted;  // pieces each consumer reads
        int relayed;
    };
    // The relay bypasses the transaction, so it may start only when no consumer still reads. With
    // limits {1, 2} the first stops at "he" and the second at "llo ", after which only "world" is
    // relayed.
    const Case cases[] = {
        {"two read it all", {99, 99}, 0},
        {"one stops, one reads on", {1, 99}, 0},
        {"both stop: the kernel relay takes the rest", {1, 2}, 1},
        {"none asks: the kernel relay takes it", {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Seen> seen(c.wanted.size());
        AskForTheBody ask(seen, m_browser, c.wanted);
        // The steps are set back first, because the one added in the previous round was local to
        // it and no longer exists.
        m_steps = CHttpSteps::Standard();
        // Before the step that sends the header and chooses the body's way.
        m_steps.Add(CHttpSteps::Phase::answer, ask, m_steps.Of(CHttpSteps::Phase::answer).back());
        m_browser = CFakeBrowser();
        m_origin = CFakeOrigin();
        CHttpTransaction& transaction = Start(kKeepAliveGet);
        m_origin.Connect();
        m_origin.Answer(header);
        for (const char* piece : {"he", "llo ", "world"}) {
            // Bytes travel as the transaction chose: through Answer while someone reads them,
            // through the relay afterwards. The stage is asked anew for each piece, as it can
            // change in the middle of the body.
            if (transaction.Stage() == RequestStage::relayingBody)
                m_origin.Relay(piece, m_browser.received);
            else
                m_origin.Answer(piece);
        }
        EXPECT_EQ(m_browser.received, browserHeader + "hello world");
        EXPECT_EQ(m_browser.completions, std::vector<bool>{true});
        EXPECT_EQ(m_origin.relayed, c.relayed);
        const std::vector<std::string> all = {"he", "llo ", "world"};
        for (size_t i = 0; i < seen.size(); ++i) {
            size_t count = std::min(c.wanted[i], all.size());
            EXPECT_EQ(seen[i].pieces, std::vector<std::string>(all.begin(), all.begin() + count));
            // Each piece reached the consumer while the browser had only what came before it.
            size_t before = browserHeader.size();
            for (size_t p = 0; p < count; ++p) {
                // The browser is expected to hold the header alone at the first piece, then the
                // header plus 2, then plus 6 bytes.
                EXPECT_EQ(seen[i].browserHad[p], before);
                before += all[p].size();
            }
            // A consumer that stopped early is still told the end, once, and that the body was
            // whole, even when the relay moved the rest.
            EXPECT_EQ(seen[i].ends, std::vector<bool>{true});
        }
    }
}

// A chunked body is whole for its consumers (the cache) only when its last chunk came.
TEST_F(HttpTransactionTest, ChunkedAnswerIsWholeForItsConsumersOnlyWithItsLastChunk) {
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    struct Case {
        const char* name;
        std::vector<std::string> answer;
        bool close;
        bool whole;
    };
    const Case cases[] = {
        {"whole", {chunked + "2\r\nok\r\n", "0\r\n\r\n"}, false, true},
        {"cut before its last chunk", {chunked + "2\r\nok\r\n"}, true, false},
        {"bad framing later", {chunked + "2\r\nok\r\n", "zz\r\n"}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Seen> seen(1);
        // The braces make a list with one limit of 99, hence one consumer that does not stop by
        // itself in these short answers.
        AskForTheBody ask(seen, m_browser, {99});
        m_steps = CHttpSteps::Standard();
        m_steps.Add(CHttpSteps::Phase::answer, ask, m_steps.Of(CHttpSteps::Phase::answer).back());
        m_browser = CFakeBrowser();
        m_origin = CFakeOrigin();
        Start(kKeepAliveGet);
        m_origin.Connect();
        for (const std::string& piece : c.answer)
            m_origin.Answer(piece);
        if (c.close) m_origin.Close();
        // The end is reported as not whole both when the origin closes and when the transaction
        // gives up on bad framing without any close. A cache relying on this flag would otherwise
        // keep a truncated copy as complete.
        EXPECT_EQ(seen[0].ends, std::vector<bool>{c.whole});
    }
}

// Steps of the kind a page of the proxy's own brings: the posted form is read, then answered.
class ReadTheForm final : public RequestStep {
  public:
    explicit ReadTheForm(size_t limit) : m_limit(limit) {}
    StepResult Run(WWWRequest&, IHttpStepContext&, IHttpResponder& responder) const override {
        // The responder's result is passed on unchanged, so that call settles whether the next
        // step runs at once, waits for more of the body or is skipped for the 413 page.
        return responder.ReadRequestBody(m_limit);
    }

  private:
    size_t m_limit;
};

class AnswerTheForm final : public RequestStep {
  public:
    StepResult Run(WWWRequest& request, IHttpStepContext&, IHttpResponder& responder) const override {
        // Relies on an earlier step having filled request.body, so it must stand after the reading
        // step. Returning answered ends the chain, and no origin is opened.
        responder.ServePage(200, "got " + request.body);
        return StepResult::answered;
    }
};

TEST_F(HttpTransactionTest, StepReadsThePostedBodyUpToItsLimitAndItsPageKeepsTheConnection) {
    const std::string post = "POST http://example.test/form HTTP/1.1\r\nContent-Length: 7\r\n\r\n";
    struct Case {
        const char* name;
        std::string request;
        std::string first;               // the body's bytes that came with the header
        std::vector<std::string> later;  // the rest, as the browser side reads it
        size_t limit;
        int32_t status;
        std::string page;
        bool keepOpen;
    };
    // The limit is inclusive: 7 bytes pass a limit of 7 and are refused at 6. That refusal also
    // closes the connection, although the browser asked to keep it.
    const Case cases[] = {
        {"whole with the header", post, "a=1&b=2", {}, 100, 200, "got a=1&b=2", true},
        {"in pieces", post, "a=", {"1&", "b=2"}, 100, 200, "got a=1&b=2", true},
        {"just at the limit", post, "a=1&b=2", {}, 7, 200, "got a=1&b=2", true},
        {"past the limit", post, "a=1&b=2", {}, 6, 413, www::kBodyTooLargeText, false},
        {"browser closes after",
         "POST http://example.test/form HTTP/1.1\r\nConnection: close\r\nContent-Length: 7\r\n\r\n",
         "a=1&b=2",
         {},
         100,
         200,
         "got a=1&b=2",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadTheForm read(c.limit);
        AnswerTheForm answer;
        m_steps = CHttpSteps::Standard();
        // Once the request is read and cleaned, before its target is looked at.
        const RequestStep* target = m_steps.Of(CHttpSteps::Phase::request)[1];
        // Both are inserted before the same step, so they run in the order they are added: read,
        // answer, target. The anchor is a pointer to the step and not a position, so it still
        // holds for the second call.
        m_steps.Add(CHttpSteps::Phase::request, read, target);
        m_steps.Add(CHttpSteps::Phase::request, answer, target);
        m_browser = CFakeBrowser();
        // The 7 is the Content-Length of both requests above. For the body in pieces, 2 bytes come
        // with the header and 5 are left. The loop below lowers that to 3 and then 0 before
        // handing each piece over, so the count is already right when the transaction looks at it.
        m_browser.bodyLeft = 7 - static_cast<int64_t>(c.first.size());
        CHttpTransaction& transaction = Start(c.request, c.first);
        for (const std::string& piece : c.later) {
            EXPECT_TRUE(m_browser.pages.empty());  // the page waits for the whole body
            m_browser.bodyLeft -= static_cast<int64_t>(piece.size());
            transaction.OnRequestBody(piece);
        }
        // The rest of the body is asked for once, however many pieces it takes, and not at all
        // when it came with the header.
        EXPECT_EQ(m_browser.bodyAsked, c.later.empty() ? 0 : 1);
        ASSERT_EQ(m_browser.pages.size(), 1u);
        EXPECT_EQ(m_browser.pages[0], std::make_pair(c.status, c.page));
        EXPECT_EQ(m_browser.completions, std::vector<bool>{c.keepOpen});
        EXPECT_EQ(transaction.Stage(), RequestStage::finished);
    }
    EXPECT_EQ(m_origin.opened, 0);
}

// The cache as a store behind one request and as the origin of the next, with no socket.
TEST_F(HttpTransactionTest, CachedAnswerIsServedByTheCacheOriginWithoutTheServer) {
    // Declared before the cache, and so destroyed after it: the folder's owner outlives the cache
    // that writes there.
    TempRoot root;
    HttpCacheOptions options;
    options.folder = root.Path() + "/cache";
    options.indexName = "index";
    // The caps are functions returning a byte count, 1 GiB on disk and 1 MiB in memory, far above
    // the few bytes stored here, so no entry is pushed out for lack of room.
    options.diskCap = [] { return int64_t{1} << 30; };
    options.memoryCap = [] { return int64_t{1} << 20; };
    options.server = "Test/1";
    CHttpCache cache(options);
    m_context.cache = &cache;
    m_context.settings.compare = 1;  // a stored copy is served as it stands

    const std::string answer =
        "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nLast-Modified: Tue, 14 Nov 2023 22:13:20 GMT\r\n"
        "Content-Length: 5\r\n\r\n";
    Start(kKeepAliveGet);
    m_origin.Connect();
    // The body is split so that the cache has to join what came with the header and what came
    // later. Like other consumers it keeps the kernel relay away from the body.
    m_origin.Answer(answer + "he");
    m_origin.Answer("llo");
    EXPECT_EQ(m_origin.relayed, 0);  // the cache read every piece
    ASSERT_EQ(m_browser.completions, std::vector<bool>{true});
    EXPECT_EQ(m_browser.answerBytes, 5);
    // Ends the first request explicitly, so the entry counted next is what remains without the
    // transaction that filled it.
    m_transaction.reset();
    EXPECT_EQ(cache.GetEntryCount(), 1u);

    m_browser = CFakeBrowser();
    CHttpTransaction& second = Start(kKeepAliveGet);
    // Only the browser was reset, so the count still includes the first request and would be 2 had
    // the server been asked. No Connect or Answer is played for the second one: the cache delivers
    // everything within Start.
    EXPECT_EQ(m_origin.opened, 1);  // the server was not asked again
    EXPECT_EQ(second.Stage(), RequestStage::finished);
    EXPECT_EQ(m_browser.completions, std::vector<bool>{true});
    // The header the cache rebuilt, edited for this browser.
    EXPECT_EQ(m_browser.received.find(" 200 "), 8u) << m_browser.received;
    EXPECT_NE(m_browser.received.find("\r\nConnection: keep-alive\r\n"), std::string::npos)
        << m_browser.received;
    EXPECT_EQ(m_browser.received.substr(m_browser.received.size() - 5), "hello");
    EXPECT_EQ(m_browser.answerBytes, 5);
    // Bytes served from the cache have their own traffic total. The exact figure is left open and
    // only has to be above zero.
    EXPECT_GT(m_context.traffic.Get(CTrafficTotals::kCacheSent), 0);
}

}  // namespace
