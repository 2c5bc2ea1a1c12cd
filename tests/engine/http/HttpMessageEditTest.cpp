// The header edits of the HTTP proxy on their own.
#include "engine/http/HttpMessageEdit.h"

#include <gtest/gtest.h>

namespace {

// The whole rewritten request is compared, so the order of the lines counts as well. In the first
// case Connection names X-Private, so the x-private line goes with it although its case differs.
// Proxy-Authorization is dropped when upstream is false and kept when it is true.
TEST(HttpMessageEditTest, ForwardedRequestsAreHttp10WithoutHopByHopLines) {
    struct Case {
        const char* in;
        bool upstream;
        const char* out;
    } cases[] = {
        {"GET /a HTTP/1.1\r\nHost: h\r\nConnection: keep-alive, X-Private\r\nx-private: 1\r\nKEEP-ALIVE: "
         "5\r\n"
         "TE: trailers\r\nUpgrade: h2c\r\nProxy-Authorization: Basic eA==\r\nAccept: */*\r\n\r\n",
         false, "GET /a HTTP/1.0\r\nHost: h\r\nAccept: */*\r\n\r\n"},
        {"GET http://h/a HTTP/1.1\r\nProxy-Authorization: Basic eA==\r\n\r\n", true,
         "GET http://h/a HTTP/1.0\r\nHost: h:8080\r\nProxy-Authorization: Basic eA==\r\n\r\n"},
        {"POST /p HTTP/1.0\r\nHost:\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n", false,
         "POST /p HTTP/1.0\r\nHost: h:8080\r\nContent-Length: 3\r\n\r\n"},
    };
    for (const Case& c : cases) {
        std::string text = c.in;
        // Host and port are used when the request has no Host line or an empty one: "Host: h:8080"
        // then follows the request line. The first case has its own "Host: h" and keeps it.
        www::MakeForwardedRequest(text, "h", 8080, c.upstream);
        EXPECT_EQ(text, c.out) << c.in;
    }
}

// A URL without a path becomes "/", since a request line needs a target. A request that already
// has a path stays as it is, and the URL in its Referer line must not be taken for the target.
TEST(HttpMessageEditTest, AbsoluteUrlsAreCutToTheirPath) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"GET http://h:8080/a?b HTTP/1.1\r\n\r\n", "GET /a?b HTTP/1.1\r\n\r\n"},
        {"GET http://h HTTP/1.1\r\n\r\n", "GET / HTTP/1.1\r\n\r\n"},
        {"GET /already HTTP/1.1\r\nReferer: http://x/y\r\n\r\n",
         "GET /already HTTP/1.1\r\nReferer: http://x/y\r\n\r\n"},
    };
    for (const Case& c : cases) {
        std::string text = c.in;
        www::CutRequestUrlToPath(text);
        EXPECT_EQ(text, c.out);
    }
    // The URL comes back whole, scheme and host included, and the request line alone is enough to
    // find it.
    EXPECT_EQ(www::GetRequestUrl("GET http://h/a HTTP/1.1\r\n"), "http://h/a");
}

// HTTP/1.1 stays open by default and HTTP/1.0 closes. A Connection or Proxy-Connection line
// overrides that in either direction, and its value is matched without regard to case, as "Close"
// shows.
TEST(HttpMessageEditTest, KeepAliveFollowsVersionAndConnectionLines) {
    struct Case {
        const char* request;
        bool keepAlive;
    } cases[] = {
        {"GET / HTTP/1.1\r\n\r\n", true},
        {"GET / HTTP/1.1\r\nConnection: Close\r\n\r\n", false},
        {"GET / HTTP/1.1\r\nProxy-Connection: close\r\n\r\n", false},
        {"GET / HTTP/1.0\r\n\r\n", false},
        {"GET / HTTP/1.0\r\nProxy-Connection: Keep-Alive\r\n\r\n", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(www::WantsKeepAlive(c.request), c.keepAlive) << c.request;
}

TEST(HttpMessageEditTest, AnswerGetsOneConnectionLine) {
    std::string header =
        "HTTP/1.1 200 OK\r\nconnection: keep-alive\r\nKeep-Alive: timeout=5\r\nContent-Length: 1\r\n\r\n";
    // The old line is found despite its lower case, and Keep-Alive goes too, as a timeout makes no
    // sense on a connection about to close.
    www::SetAnswerConnection(header, false);
    EXPECT_EQ(header, "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 1\r\n\r\n");
}

// A chunked answer says so, and speaks HTTP/1.1 to say it.
TEST(HttpMessageEditTest, ChunkedAnswerSaysHttp11) {
    // Both versions must give the same text, so a 1.0 status line is raised and a 1.1 one stays.
    for (std::string version : {"HTTP/1.0", "HTTP/1.1"}) {
        std::string header = version + " 200 OK\r\nContent-Type: text/html\r\n\r\n";
        www::SetAnswerChunked(header);
        EXPECT_EQ(header, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: text/html\r\n\r\n");
    }
}

}  // namespace
