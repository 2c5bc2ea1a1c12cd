// Each HTTP step on its own, with a fake context and responder: no socket, no engine.
#include "engine/http/HttpSteps.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/http/AdmissionSteps.h"
#include "engine/http/AnswerSteps.h"
#include "engine/http/CacheSteps.h"
#include "engine/http/FtpSteps.h"
#include "engine/http/HttpCache.h"
#include "engine/http/RuleSteps.h"
#include "engine/http/TargetSteps.h"
#include "engine/http/WWWTexts.h"
#include "shared/records/HttpHeaderCheck.h"
#include "shared/records/LogEvent.h"
#include "tests/engine/http/FakeHttpSides.h"
#include "tests/platform/TempRoot.h"

namespace {

using test::CFakeOrigin;
using test::CFakeResponder;
using test::CFakeStepContext;

// The match is case-sensitive and may start anywhere in the text. To pin down a whole value, pass
// the line end too: "Host: h\r\n" does not match "Host: h:80\r\n".
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Steps share no state but the request, the context and the responder they are given, so a test
// can run one step alone by filling in the request fields that earlier steps would have set.
// GoogleTest builds a new fixture for each test, but a loop over cases keeps the same context,
// which is why the loops set or clear the context fields they depend on.
class HttpStepsTest : public ::testing::Test {
  protected:
    HttpStepsTest() : m_context(m_origin) {}

    // The request as CleanRequest leaves it.
    WWWRequest Cleaned(const std::string& text) {
        WWWRequest request;
        request.text = text;
        // A responder of its own keeps m_responder for the step under test. The step reads the
        // context, so settings such as m_siteRules must be made before this call. EXPECT is used
        // because ASSERT does not compile in a function that returns a value.
        CFakeResponder responder;
        EXPECT_EQ(CleanRequest().Run(request, m_context, responder), StepResult::proceed);
        return request;
    }
    StepResult Run(const RequestStep& step, WWWRequest& request) {
        // A new responder for each run means that pages, origins and consumers count for this step
        // alone. After two runs in a row, only what the second one did can still be seen.
        m_responder = CFakeResponder();
        return step.Run(request, m_context, m_responder);
    }

    // Members are built in the order they are declared, and the context takes the origin in its
    // constructor, so the origin has to stand first.
    CFakeOrigin m_origin;
    CFakeStepContext m_context;
    CFakeResponder m_responder;
};

TEST_F(HttpStepsTest, AdmissionRefusesWhatNeedsALoginOrCouldBeReadTwoWays) {
    const LoginGate login;
    const RefuseMalformedRequest malformed;
    const RefuseUnframedBody unframed;
    const std::string get = "GET http://h/ HTTP/1.1\r\n\r\n";
    struct Case {
        // This is a reference, so the step objects must be declared before the table and outlive
        // it.
        const RequestStep& step;
        std::string text;
        bool loginRequired;
        int32_t status;  // 0: admitted
        std::string page;
    };
    // The login page goes out with status 200, so 200 here still means that the request was
    // stopped. The malformed cases are two Content-Length lines that disagree and a space before a
    // colon. A chunked POST is refused because its length is not stated up front, while the same
    // POST with Content-Length passes.
    const Case cases[] = {
        {login, get, true, 200, www::kLoginNeededText},
        {login, get, false, 0, ""},
        {malformed, "GET http://h/ HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", false, 400,
         www::kMalformedRequestText},
        {malformed, "GET http://h/ HTTP/1.1\r\nHost : h\r\n\r\n", false, 400, www::kMalformedRequestText},
        {malformed, "POST http://h/ HTTP/1.1\r\nContent-Length: 2\r\n\r\n", false, 0, ""},
        {unframed, "POST http://h/ HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", false, 400,
         www::kLengthRequiredText},
        {unframed, "POST http://h/ HTTP/1.1\r\nContent-Length: 2\r\n\r\n", false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        m_context.loginRequired = c.loginRequired;
        WWWRequest request;
        request.text = c.text;
        // No earlier step runs here, so the check is made by hand. It has to come from the same
        // text as request.text, or the step would judge a different header.
        request.check = http::CheckHeader(c.text, http::MessageKind::request);
        StepResult result = Run(c.step, request);
        EXPECT_EQ(result, c.status ? StepResult::answered : StepResult::proceed);
        // This is an ASSERT because pages[0] is read next and does not exist if the step sent
        // nothing.
        ASSERT_EQ(m_responder.pages.size(), c.status ? 1u : 0u);
        if (c.status) {
            EXPECT_EQ(m_responder.pages[0].first, c.status);
            EXPECT_NE(m_responder.pages[0].second.find(c.page), std::string::npos);
        }
    }
}

// With site rules on, Accept-Encoding is taken out of a GET so that the body arrives in a form the
// rules can read; with them off it stays. Range goes from the GET that is read but stays in the
// PUT that is passed through.
TEST_F(HttpStepsTest, CleanRequestReadsTheMethodAndCleansTheHeader) {
    using enum RequestMode;
    struct Case {
        std::string text;
        bool plain;  // site rules or filtering read the body
        RequestMode mode;
        bool keepAlive, prefetch;
        std::vector<std::string> kept, removed;
    };
    // The mode depends on method and scheme together: HEAD counts as read like GET, but a GET for
    // gopher is passed through. "Proxy-Connection: x" says neither close nor keep-alive, so the
    // HTTP/1.1 default of staying open holds. DV-Precache-Depth marks a prefetch and does not
    // travel on.
    const Case cases[] = {
        {"GET http://h/ HTTP/1.1\r\nAccept-Encoding: gzip\r\nRange: bytes=1-\r\nProxy-Connection: x\r\n\r\n",
         true,
         read,
         true,
         false,
         {},
         {"Accept-Encoding", "Range:", "Proxy-Connection"}},
        {"GET http://h/ HTTP/1.1\r\nAccept-Encoding: gzip\r\n\r\n",
         false,
         read,
         true,
         false,
         {"Accept-Encoding: gzip"},
         {}},
        {"HEAD http://h/ HTTP/1.1\r\n\r\n", true, read, true, false, {}, {}},
        {"POST http://h/ HTTP/1.0\r\nContent-Length: 0\r\n\r\n", true, post, false, false, {}, {}},
        {"CONNECT h:443 HTTP/1.1\r\n\r\n", true, tunnel, true, false, {}, {}},
        {"PUT http://h/ HTTP/1.1\r\nRange: bytes=1-\r\n\r\n", true, passThrough, true, false, {"Range:"}, {}},
        {"GET gopher://h/ HTTP/1.1\r\n\r\n", true, passThrough, true, false, {}, {}},
        {"GET http://h/ HTTP/1.0\r\nConnection: keep-alive\r\nDV-Precache-Depth: 2\r\n\r\n",
         true,
         read,
         true,
         true,
         {},
         {"DV-Precache-Depth"}},
    };
    m_context.user = "ann";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        m_context.record.m_siteRules = c.plain ? 1 : 0;
        // Filtering stays at 0, so site rules alone decide whether the body is read.
        m_context.record.m_filtering = 0;
        WWWRequest request = Cleaned(c.text);
        EXPECT_EQ(request.mode, c.mode);
        EXPECT_EQ(request.browserKeepAlive, c.keepAlive);
        EXPECT_EQ(request.prefetch, c.prefetch);
        for (const std::string& line : c.kept)
            EXPECT_TRUE(Has(request.text, line)) << line;
        for (const std::string& line : c.removed)
            EXPECT_FALSE(Has(request.text, line)) << line;
        // Connection id and client address are set nowhere in this test, so they come from the
        // fakes; changing the defaults there breaks these lines.
        EXPECT_EQ(request.header.m_connectionId, 41u);
        EXPECT_EQ(request.header.m_userName, "ann");
        EXPECT_EQ(request.header.m_clientAddress, "10.0.0.5");
    }
}

// A CONNECT that goes through the upstream proxy still keeps h:8443 as host and port, because that
// is where the tunnel must end. A GET for http is not routed to the proxy entered for secure
// targets. "GET /x" without a Host line names no host, so it is answered with 400.
TEST_F(HttpStepsTest, PickTargetTakesTheConnectLineOrTheUrl) {
    struct Case {
        std::string text;
        bool secureUpstream;
        std::string host;
        UINT port;
        TargetKind kind;
        bool toUpstream;
        StepResult result;
    };
    const Case cases[] = {
        {"CONNECT h:8443 HTTP/1.1\r\n\r\n", false, "h", 8443, TargetKind::secure, false, StepResult::proceed},
        {"CONNECT h:8443 HTTP/1.1\r\n\r\n", true, "h", 8443, TargetKind::secure, true, StepResult::proceed},
        {"GET http://h:81/x HTTP/1.1\r\n\r\n", true, "h", 81, TargetKind::http, false, StepResult::proceed},
        {"GET ftp://h:2121/x HTTP/1.1\r\n\r\n", false, "h", 2121, TargetKind::ftp, false,
         StepResult::proceed},
        {"GET /x HTTP/1.1\r\n\r\n", false, "", 80, TargetKind::http, false, StepResult::answered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The context lasts through the loop; without this the upstream of the third case would
        // still stand for the ftp case.
        m_context.upstreams.clear();
        if (c.secureUpstream) m_context.upstreams[TargetKind::secure] = {true, "192.0.2.98", 3129};
        WWWRequest request = Cleaned(c.text);
        EXPECT_EQ(Run(PickTarget(), request), c.result);
        EXPECT_EQ(request.host, c.host);
        EXPECT_EQ(request.port, c.port);
        EXPECT_EQ(request.kind, c.kind);
        EXPECT_EQ(request.ToUpstream(), c.toUpstream);
        if (c.result == StepResult::answered) {
            ASSERT_EQ(m_responder.pages.size(), 1u);
            EXPECT_EQ(m_responder.pages[0].first, 400);
        }
    }
}

// A known name is replaced by its address, and the route turns from direct to resolved. An unknown
// name is no failure here: the step proceeds with host and route unchanged.
TEST_F(HttpStepsTest, ResolveTargetPutsTheAddressInPlaceAndKeepsTheName) {
    m_context.addresses["known.test"] = "192.0.2.10";
    // This host has no address, so the case also shows that the ban mark does not depend on a
    // successful lookup.
    m_context.bannedHosts.insert("unknown.test");
    struct Case {
        std::string host, expectedHost;
        Route before, after;
        bool banned;
    };
    const Case cases[] = {
        {"known.test", "192.0.2.10", Route::direct, Route::resolved, false},
        {"unknown.test", "unknown.test", Route::direct, Route::direct, true},
        {"known.test", "192.0.2.10", Route::upstream, Route::upstream, false},  // a tunnel's upstream stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        WWWRequest request;
        request.host = c.host;
        // The mark starts as the opposite of what is expected, so the step must write it both ways
        // and also clear an old true.
        request.hostBanned = !c.banned;
        request.route = c.before;
        EXPECT_EQ(Run(ResolveTarget(), request), StepResult::proceed);
        EXPECT_EQ(request.host, c.expectedHost);
        EXPECT_EQ(request.requestedHost, c.host);
        EXPECT_EQ(request.route, c.after);
        EXPECT_EQ(request.hostBanned, c.banned);
    }
}

TEST_F(HttpStepsTest, ChooseUpstreamShapesTheRequestForWhereItGoes) {
    struct Case {
        std::string text;
        bool upstream;
        std::string line;  // the request line as it goes
        std::string host;
        UINT port;
    };
    const Case cases[] = {
        {"GET http://h/x HTTP/1.1\r\n\r\n", false, "GET /x HTTP/1.0\r\n", "h", 80},
        {"GET http://h/x HTTP/1.1\r\n\r\n", true, "GET http://h/x HTTP/1.0\r\n", "192.0.2.99", 3128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        m_context.upstreams.clear();
        if (c.upstream) m_context.upstreams[TargetKind::http] = {true, "192.0.2.99", 3128};
        WWWRequest request = Cleaned(c.text);
        ASSERT_EQ(Run(PickTarget(), request), StepResult::proceed);
        // ResolveTarget fills this in, but it does not run here. The Host line checked below must
        // name h even when the connection goes to the proxy.
        request.requestedHost = request.host;
        EXPECT_EQ(Run(ChooseUpstream(), request), StepResult::proceed);
        // Searching backwards from position 0 can match only at the start, so this tests that the
        // text begins with the line.
        EXPECT_EQ(request.text.rfind(c.line, 0), 0u) << request.text;
        EXPECT_TRUE(Has(request.text, "Host: h\r\n")) << request.text;
        EXPECT_EQ(request.host, c.host);
        EXPECT_EQ(request.port, c.port);
        EXPECT_EQ(request.ToUpstream(), c.upstream);
    }
}

// A ban needs all three: site rules on, no bypass, and a marked host. Each of the other cases
// changes one of these and must proceed.
TEST_F(HttpStepsTest, SiteRulesBanWhatTheHostMarksSayUnlessBypassed) {
    struct Case {
        bool siteRules, bypass, hostBanned;
        StepResult result;
    };
    const Case cases[] = {
        {true, false, true, StepResult::answered},
        {true, false, false, StepResult::proceed},
        {true, true, true, StepResult::proceed},
        {false, false, true, StepResult::proceed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.siteRules << c.bypass << c.hostBanned);
        m_context.record.m_siteRules = c.siteRules ? 1 : 0;
        m_context.bypass = c.bypass;
        m_context.audited.clear();
        WWWRequest request = Cleaned("GET http://h/x HTTP/1.1\r\n\r\n");
        // The mark is set after cleaning, in place of ResolveTarget, which would otherwise write
        // it.
        request.hostBanned = c.hostBanned;
        EXPECT_EQ(Run(SiteRules(), request), c.result);
        // The URL is filled in whatever the result, even when the rules are off or bypassed.
        EXPECT_EQ(request.url, "http://h/x");
        bool banned = c.result == StepResult::answered;
        ASSERT_EQ(m_responder.pages.size(), banned ? 1u : 0u);
        // A refusal leaves exactly one audit entry beside its page; a request that proceeds leaves
        // none.
        ASSERT_EQ(m_context.audited.size(), banned ? 1u : 0u);
        if (!banned) continue;
        EXPECT_EQ(m_responder.pages[0].first, 403);
        EXPECT_EQ(m_context.audited[0].first, static_cast<uint32_t>(kLogBannedAccess));
    }
}

TEST_F(HttpStepsTest, GuardTargetRefusesLoopsAndWhatOnlyThisMachineMayReach) {
    m_context.ownProxies.insert("192.0.2.1:8080");
    m_context.unreachable.insert("192.0.2.2");
    struct Case {
        std::string host;
        UINT port;
        StepResult result;
        std::string text;
    };
    const Case cases[] = {
        {"192.0.2.1", 8080, StepResult::answered, www::kLoopText},
        {"192.0.2.1", 80, StepResult::proceed, ""},
        {"192.0.2.2", 80, StepResult::answered, www::kOwnMachineText},
        {"not-dotted.test", 80, StepResult::proceed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        WWWRequest request;
        request.host = c.host;
        request.port = c.port;
        EXPECT_EQ(Run(GuardTarget(), request), c.result);
        if (c.result == StepResult::proceed) continue;
        ASSERT_EQ(m_responder.pages.size(), 1u);
        // Status and text must both match exactly, as a loop and a forbidden machine share the
        // status 403 and differ only in their text.
        EXPECT_EQ(m_responder.pages[0], std::make_pair(403, c.text));
    }
}

// The gateway answers itself when the kind is ftp and the route is not upstream; otherwise it lets
// the request go on. POST gives 501 rather than 503, so the method is judged before the lack of a
// socket matters.
TEST_F(HttpStepsTest, FtpGatewayTakesOnlyReadsOfFtpWithoutAnUpstreamProxy) {
    struct Case {
        TargetKind kind;
        bool toUpstream;
        const char* method;
        StepResult result;
        int status;
    };
    // The fake origin is no socket of the engine's: the gateway has none to work with.
    for (const Case& c : {Case{TargetKind::ftp, false, "GET", StepResult::answered, 503},
                          Case{TargetKind::ftp, false, "POST", StepResult::answered, 501},
                          Case{TargetKind::ftp, true, "GET", StepResult::proceed, 0},
                          Case{TargetKind::http, false, "GET", StepResult::proceed, 0}}) {
        WWWRequest request;
        request.kind = c.kind;
        request.route = c.toUpstream ? Route::upstream : Route::direct;
        request.requestedHost = "h";
        request.header.m_method = c.method;
        request.ftpUrl = "ftp://h/";
        EXPECT_EQ(Run(FtpGateway(), request), c.result);
        ASSERT_EQ(m_responder.pages.size(), c.result == StepResult::answered ? 1u : 0u);
        if (c.status) {
            EXPECT_EQ(m_responder.pages[0].first, c.status);
        }
    }
}

// Escapes are judged by what they decode to: "%0D%0ADELE%20b" becomes a line break followed by
// "DELE b", which an FTP control connection would read as a command of its own. A line break in
// the user name and port 0 are refused as well. An http URL passes through with its port 8080
// unchanged.
TEST_F(HttpStepsTest, FtpUrlsGiveTheirOwnHostAndPortOrTheBadRequestPage) {
    struct Case {
        const char* text;
        StepResult result;
        const char* host;
        int32_t port;
    };
    const Case cases[] = {
        // The Host line names another port: the URL's, or 21, is the one.
        {"GET ftp://Files.Example/pub/ HTTP/1.1\r\nHost: files.example:8080\r\n\r\n", StepResult::proceed,
         "files.example", 21},
        {"GET ftp://u:p@h:2121/x HTTP/1.1\r\nHost: h\r\n\r\n", StepResult::proceed, "h", 2121},
        {"GET ftp://h/a%0D%0ADELE%20b HTTP/1.1\r\n\r\n", StepResult::answered, "", 0},
        {"GET ftp://h:0/ HTTP/1.1\r\n\r\n", StepResult::answered, "", 0},
        {"GET ftp://u%0A@h/ HTTP/1.1\r\n\r\n", StepResult::answered, "", 0},
        {"GET http://h:8080/ HTTP/1.1\r\n\r\n", StepResult::proceed, "h", 8080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WWWRequest request = Cleaned(c.text);
        EXPECT_EQ(Run(ReadFtpUrl(), request), c.result);
        if (c.result == StepResult::answered) {
            ASSERT_EQ(m_responder.pages.size(), 1u);
            EXPECT_EQ(m_responder.pages[0].first, 400);
            // A refused request has no target to compare, so host and port in those rows are not
            // used.
            continue;
        }
        EXPECT_EQ(request.header.m_host.value, c.host);
        EXPECT_EQ(request.header.m_port, c.port);
        // PickTarget has to run after ReadFtpUrl, because it must pick up the corrected port: 21
        // in the first case, not the 8080 of the Host line.
        EXPECT_EQ(Run(PickTarget(), request), StepResult::proceed);
        EXPECT_EQ(request.port, static_cast<UINT>(c.port));
    }
}

// The result is wait, not proceed, because the answer comes later from the origin. Comparing
// addresses shows that it is the context's own origin that was handed over.
TEST_F(HttpStepsTest, DialTargetHandsTheRequestToTheTcpOriginAndWaits) {
    WWWRequest request;
    EXPECT_EQ(Run(DialTarget(), request), StepResult::wait);
    ASSERT_EQ(m_responder.origins.size(), 1u);
    EXPECT_EQ(m_responder.origins[0], &m_origin);
}

// When the length is known, rest is the smaller of length and gathered bytes, and left is length
// minus rest. With length 10 and 3 bytes gathered, rest is 3 and left is 7; with length 2 and 5
// gathered, rest is 2 and the other 3 bytes are not part of the body. A length of -1 means
// unknown: all the gathered bytes count and left stays -1.
TEST_F(HttpStepsTest, EditAnswerHeaderSaysWhereTheBodyEnds) {
    struct Case {
        int64_t length;
        size_t after;  // body bytes gathered with the header
        size_t rest;
        int64_t left;
    };
    const Case cases[] = {{5, 5, 5, 0}, {10, 3, 3, 7}, {2, 5, 2, 0}, {-1, 4, 4, -1}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << "/" << c.after);
        WWWRequest request;
        request.head.header = "HTTP/1.1 200 OK\r\n\r\n";
        // The end is the offset of the first body byte in answer, so it must equal the size of the
        // header put in front.
        request.head.end = request.head.header.size();
        request.head.status = 200;
        request.answer = request.head.header + std::string(c.after, 'x');
        m_responder = CFakeResponder();
        m_responder.length = c.length;
        // The step is called directly because Run would replace the responder and lose the length
        // set just above.
        EXPECT_EQ(EditAnswerHeader().Run(request, m_context, m_responder), StepResult::proceed);
        ASSERT_EQ(m_responder.prepared.size(), 1u);
        EXPECT_EQ(m_responder.prepared[0].second, 200);
        EXPECT_EQ(request.head.rest, c.rest);
        EXPECT_EQ(request.bodyLeft, c.left);
    }
}

// A 200 or 404 answer to a GET is offered, but a 404 to a prefetch is not. A 302, a POST, a
// don't-store line or the lack of a cache each rule it out.
TEST_F(HttpStepsTest, StoreAnswerOffersTheCacheOnlyWhatItMayKeep) {
    // Declared before the cache so that it is destroyed after it, while the cache may still use
    // the folder.
    TempRoot root;
    HttpCacheOptions options;
    options.folder = root.Path() + "/cache";
    options.indexName = "index";
    options.diskCap = [] { return int64_t{1} << 30; };
    options.memoryCap = [] { return int64_t{1} << 20; };
    CHttpCache cache(options);
    struct Case {
        int32_t status;
        bool post, prefetch, dontStore, withCache;
        bool offered;
    };
    const Case cases[] = {
        {200, false, false, false, true, true},   {404, false, false, false, true, true},
        {404, false, true, false, true, false},   {302, false, false, false, true, false},
        {200, true, false, false, true, false},   {200, false, false, true, true, false},
        {200, false, false, false, false, false},
    };
    uint32_t transfer = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.status << c.post << c.prefetch << c.dontStore << c.withCache);
        // The context outlives the local cache. The last case has no cache, so the pointer is null
        // when the test ends.
        m_context.cache = c.withCache ? &cache : nullptr;
        std::string text = (c.post ? "POST" : "GET") + std::string(" http://h/x") +
                           std::to_string(++transfer) + " HTTP/1.1\r\n";
        if (c.dontStore) text += "DV-Dont-Store-to-Cache: 1\r\n";
        WWWRequest request = Cleaned(text + "\r\n");
        request.prefetch = c.prefetch;
        request.header.m_connectionId = transfer;
        request.answer = "HTTP/1.1 " + std::to_string(c.status) + " X\r\nContent-Length: 2\r\n\r\nok";
        // The body "ok" is 2 bytes, so the header ends 2 before the end of the answer, and a rest
        // of 2 says the body is already complete.
        request.head.end = request.answer.size() - 2;
        request.head.status = c.status;
        request.head.rest = 2;
        EXPECT_EQ(Run(StoreAnswer(), request), StepResult::proceed);
        EXPECT_EQ(m_responder.consumers.size(), c.offered ? 1u : 0u);
        EXPECT_EQ(m_responder.readingConsumers, c.offered ? 1 : 0);
    }
}

// No cache is set in this test, so both lookups must simply proceed.
TEST_F(HttpStepsTest, CacheStepsLeaveWhatTheCacheCannotAnswerToTheOrigin) {
    WWWRequest tunnel = Cleaned("CONNECT h:443 HTTP/1.1\r\n\r\n");
    EXPECT_EQ(Run(LookUpCache(), tunnel), StepResult::proceed);
    WWWRequest get = Cleaned("GET http://h/x HTTP/1.1\r\n\r\n");
    EXPECT_EQ(Run(LookUpCache(), get), StepResult::proceed);  // no cache
    // The request is put in the state of one that asked the origin whether a stored copy still
    // holds. The 304 says yes, but there is no copy to send in its place.
    get.revalidating = true;
    get.head.status = 304;
    get.answer = "HTTP/1.1 304 Not Modified\r\n\r\n";
    EXPECT_EQ(Run(ConfirmCopy(), get), StepResult::proceed);
    EXPECT_EQ(get.answer, "HTTP/1.1 304 Not Modified\r\n\r\n");  // the origin's own answer goes on
    // The flag is cleared even though no copy was confirmed.
    EXPECT_FALSE(get.revalidating);
    EXPECT_TRUE(m_responder.owned.empty());
}

// The step starts the body once and then waits, since the rest of the answer arrives later.
TEST_F(HttpStepsTest, RelayAnswerBeginsTheBody) {
    WWWRequest request;
    EXPECT_EQ(Run(RelayAnswer(), request), StepResult::wait);
    EXPECT_EQ(m_responder.bodiesBegun, 1);
}

TEST_F(HttpStepsTest, TableRunsTheProxysStepsAndTakesAddedOnesWhereAsked) {
    CHttpSteps steps = CHttpSteps::Standard();
    RequestStepList request = steps.Of(CHttpSteps::Phase::request);
    // The list must not be empty, as front and back are read next.
    ASSERT_FALSE(request.empty());
    EXPECT_NE(dynamic_cast<const CleanRequest*>(request.front()), nullptr);
    EXPECT_NE(dynamic_cast<const DialTarget*>(request.back()), nullptr);
    EXPECT_NE(dynamic_cast<const RelayAnswer*>(steps.Of(CHttpSteps::Phase::answer).back()), nullptr);

    // The table keeps the address of an added step, not a copy, so the step must live as long as
    // the table is used. The type does not matter here, because the places are compared by
    // address.
    const DialTarget first, last;
    const RequestStep* dial = request.back();
    // With a third argument the new step goes in just before that one; without it, the step goes
    // to the end. The list should therefore end in first, dial, last.
    steps.Add(CHttpSteps::Phase::request, first, dial);
    steps.Add(CHttpSteps::Phase::request, last);
    // The list is fetched again to see both additions.
    request = steps.Of(CHttpSteps::Phase::request);
    ASSERT_GE(request.size(), 3u);
    EXPECT_EQ(request[request.size() - 3], &first);
    EXPECT_EQ(request[request.size() - 2], dial);
    EXPECT_EQ(request.back(), &last);
}

}  // namespace
