/*
 * Feeds answers to CPrefetchAnswer read by read, signals the close separately where a case has
 * one, and checks what it then reports: completeness, status, body bytes and redirect target.
 * Another test shows that a header without an end is refused, and the last how AbsoluteLocation
 * turns a redirect's target into a URL.
 */
#include "engine/prefetch/PrefetchAnswer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct AnswerCase {
    const char* what;
    std::vector<std::string> reads;
    bool closed;
    bool complete;
    int32_t status;
    // Body bytes received, not the announced length: 3 for the answer cut short at 3 of 10.
    int64_t body;
    std::string location;
};

TEST(PrefetchAnswerTest, ReadsToTheEndOfEachAnswer) {
    const AnswerCase cases[] = {
        {"length in one read",
         {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello"},
         false,
         true,
         200,
         5,
         ""},
        {"header split over reads",
         {"HTTP/1.0 200 OK\r\nConte", "nt-Length: 3\r\n\r", "\nab", "c"},
         false,
         true,
         200,
         3,
         ""},
        {"no length: to the close", {"HTTP/1.0 200 OK\r\n\r\n", "abc", "def"}, true, true, 200, 6, ""},
        {"no length, still open", {"HTTP/1.0 200 OK\r\n\r\nabc"}, false, false, 200, 3, ""},
        {"cut short before the length",
         {"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabc"},
         true,
         false,
         200,
         3,
         ""},
        {"answer past 2 GiB keeps its length",
         {"HTTP/1.0 200 OK\r\nContent-Length: 3000000000\r\n\r\nab"},
         true,
         false,
         200,
         2,
         ""},
        {"304 has no body",
         {"HTTP/1.0 304 Not Modified\r\nContent-Length: 99\r\n\r\n"},
         false,
         true,
         304,
         0,
         ""},
        {"a redirect keeps its Location",
         {"HTTP/1.0 302 Found\r\nLocation: /b.html\r\nContent-Length: 0\r\n\r\n"},
         false,
         true,
         302,
         0,
         "/b.html"},
        {"header cut by the close", {"HTTP/1.0 200 OK\r\nContent-"}, true, false, 0, 0, ""},
        {"not an answer", {"garbage\r\n\r\n"}, false, false, 0, 0, ""},
    };
    for (const AnswerCase& c : cases) {
        CPrefetchAnswer answer;
        for (const std::string& read : c.reads)
            answer.Feed(read);
        // Comes after the last read. Without a Content-Length the close is what completes the
        // answer; with one, it does not make up for missing bytes.
        if (c.closed) answer.OnClose();
        EXPECT_EQ(answer.Complete(), c.complete) << c.what;
        EXPECT_EQ(answer.Status(), c.status) << c.what;
        EXPECT_EQ(answer.BodyBytes(), c.body) << c.what;
        EXPECT_EQ(answer.Location(), c.location) << c.what;
    }
}

TEST(PrefetchAnswerTest, EndlessHeaderIsRefused) {
    CPrefetchAnswer answer;
    // Each line is 1012 bytes and no blank line follows, so the header never ends. The 100 rounds
    // bound the test at about 101 KB, and Feed has to return false by then.
    std::string line = "X-Filler: " + std::string(1000, 'x') + "\r\n";
    bool wanted = answer.Feed("HTTP/1.0 200 OK\r\n");
    for (int i = 0; i < 100 && wanted; ++i)
        wanted = answer.Feed(line);
    EXPECT_FALSE(wanted);
    EXPECT_TRUE(answer.Bad());
}

// An empty result marks a target that is not followed, here https, ftp and an empty location. The
// scheme is matched without regard to case and kept as written.
TEST(PrefetchAnswerTest, LocationsAreMadeAbsoluteAndHttpOnly) {
    const struct {
        const char* location;
        const char* url;
        const char* absolute;
    } cases[] = {
        {"/b.html", "http://site.test:81/a/x.html", "http://site.test:81/b.html"},
        {"b.html", "http://site.test/a/x.html", "http://site.test/b.html"},
        {"http://other.test/c", "http://site.test/a", "http://other.test/c"},
        {"HTTP://other.test/c", "http://site.test/a", "HTTP://other.test/c"},
        {"https://site.test/c", "http://site.test/a", ""},
        {"ftp://site.test/c", "http://site.test/a", ""},
        {"", "http://site.test/a", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AbsoluteLocation(c.location, c.url), c.absolute) << c.location;
}

}  // namespace
