/*
 * Runs tables of literal HTTP headers through CheckHeader and UseCrLfLineEnds. CheckHeader takes a
 * header and its message kind and gives back a fault and a content length, so one table lists
 * headers that pass and the next lists refusals with the fault expected for them. The two results
 * go together: a sound header gives its stated length, or -1 if it states none, and a refused one
 * gives -1. UseCrLfLineEnds rewrites its argument and is tested apart from the check.
 */
#include "shared/records/HttpHeaderCheck.h"

#include <gtest/gtest.h>

#include "shared/records/HttpHeaderText.h"

namespace {

using namespace http;
using namespace std::string_literals;

// The kind decides some cases: a line without a colon passes in an answer but is badFieldName in a
// request, and a tab in the first line passes in an answer but is controlCharacter in a request.
constexpr MessageKind kRequest = MessageKind::request, kAnswer = MessageKind::answer;

// Headers as real clients and servers write them: each must pass, with the length they state.
TEST(HttpHeaderCheck, SoundHeadersPassWithTheirLength) {
    struct {
        std::string header;
        MessageKind kind;
        // -1 stands for no Content-Length line. Equal repeats count as one value, so "4, 4" gives
        // 4, and 5000000000 needs more than 32 bits.
        int64_t length;
    } cases[] = {
        {"GET http://a/ HTTP/1.1\r\nHost: a\r\nAccept: */*\r\n\r\n", kRequest, -1},
        {"GET / HTTP/1.0\n\n", kRequest, -1},
        {"POST / HTTP/1.1\nContent-Length: 3\r\n\r\n", kRequest, 3},
        {"POST / HTTP/1.1\r\ncontent-length:\t007 \r\n\r\n", kRequest, 7},
        {"POST / HTTP/1.1\r\nContent-Length: 4\r\nContent-Length: 4\r\n\r\n", kRequest, 4},
        {"POST / HTTP/1.1\r\nContent-Length: 4, 4\r\n\r\n", kRequest, 4},
        {"PUT / HTTP/1.1\r\nContent-Length: 5000000000\r\n\r\n", kRequest, 5000000000},
        {"GET /caf\xc3\xa9 HTTP/1.1\r\nX-Name: caf\xc3\xa9\twith a tab\r\nX-Empty:\r\n\r\n", kRequest, -1},
        {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", kAnswer, 0},
        {"HTTP/1.0 404\tNot Found\nServer: old\nA line without colon\n\n", kAnswer, -1},
        {"HTTP/1.1 200 OK\r\nSet-Cookie: a=b; Path=/\r\nContent-Length: 12\r\n\r\n", kAnswer, 12},
        {"A\r\n\n", kAnswer, -1},
    };
    for (const auto& c : cases) {
        HeaderCheck check = CheckHeader(c.header, c.kind);
        EXPECT_EQ(check.fault, HeaderFault::none) << c.header;
        EXPECT_EQ(check.contentLength, c.length) << c.header;
    }
}

TEST(HttpHeaderCheck, HeadersThatReadTwoWaysAreRefused) {
    struct {
        // The s suffix on the entries with a NUL keeps the bytes behind it; a plain literal would
        // end there, and the control character would not reach the check.
        std::string header;
        MessageKind kind;
        // 1234567890123456789 fits an int64_t and is still badContentLength, so the limit lies
        // below the range of the type. In the entry with LF CR LF before "Content-Length: 5",
        // reading line by line ends the header there and leaves that line to the body, while a
        // search for CR LF CR LF runs on past it.
        HeaderFault fault;
    } cases[] = {
        {"GET / HTTP/1.1\r\nX: a\0b\r\n\r\n"s, kRequest, HeaderFault::controlCharacter},
        {"GET /a\0b HTTP/1.1\r\n\r\n"s, kRequest, HeaderFault::controlCharacter},
        {"GET\t/ HTTP/1.1\r\n\r\n", kRequest, HeaderFault::controlCharacter},
        {"GET / HTTP/1.1\r\nX: \x0b\r\n\r\n", kRequest, HeaderFault::controlCharacter},
        {"GET / HTTP/1.1\r\nX: \x7f\r\n\r\n", kRequest, HeaderFault::controlCharacter},
        {"HTTP/1.1 200 OK\r\nX: \x01\r\n\r\n", kAnswer, HeaderFault::controlCharacter},
        {"GET / HTTP/1.1\r\nX: a\rContent-Length: 5\r\n\r\n", kRequest, HeaderFault::bareCarriageReturn},
        {"GET / HTTP/1.1\r\rX", kRequest, HeaderFault::bareCarriageReturn},
        {"GET / HTTP/1.1\n\r\n\r", kRequest, HeaderFault::emptyLineInside},
        {"GET / HTTP/1.1\nA: b\n\r\nContent-Length: 5\r\n\r\n", kRequest, HeaderFault::emptyLineInside},
        {"\r\n\r\n", kRequest, HeaderFault::emptyLineInside},
        {"GET / HTTP/1.1\r\nX: a\r\n Content-Length: 5\r\n\r\n", kRequest, HeaderFault::foldedLine},
        {"HTTP/1.1 200 OK\r\n\tX: a\r\n\r\n", kAnswer, HeaderFault::foldedLine},
        {"GET / HTTP/1.1\r\nContent-Length : 5\r\n\r\n", kRequest, HeaderFault::badFieldName},
        {"GET / HTTP/1.1\r\nA line without colon\r\n\r\n", kRequest, HeaderFault::badFieldName},
        {"GET / HTTP/1.1\r\n: no name\r\n\r\n", kRequest, HeaderFault::badFieldName},
        {"GET / HTTP/1.1\r\nX(y): z\r\n\r\n", kRequest, HeaderFault::badFieldName},
        {"HTTP/1.1 200 OK\r\nContent-Length\t: 5\r\n\r\n", kAnswer, HeaderFault::badFieldName},
        {"POST / HTTP/1.1\r\nContent-Length: -5\r\n\r\n", kRequest, HeaderFault::badContentLength},
        {"POST / HTTP/1.1\r\nContent-Length: +5\r\n\r\n", kRequest, HeaderFault::badContentLength},
        {"POST / HTTP/1.1\r\nContent-Length: 5x\r\n\r\n", kRequest, HeaderFault::badContentLength},
        {"POST / HTTP/1.1\r\nContent-Length:\r\n\r\n", kRequest, HeaderFault::badContentLength},
        {"POST / HTTP/1.1\r\nContent-Length: 5,\r\n\r\n", kRequest, HeaderFault::badContentLength},
        {"POST / HTTP/1.1\r\nContent-Length: 1234567890123456789\r\n\r\n", kRequest,
         HeaderFault::badContentLength},
        {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", kAnswer, HeaderFault::badContentLength},
        {"POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 30\r\n\r\n", kRequest,
         HeaderFault::conflictingLengths},
        {"POST / HTTP/1.1\r\nContent-Length: 5, 30\r\n\r\n", kRequest, HeaderFault::conflictingLengths},
        {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\ncontent-length: 20\r\n\r\n", kAnswer,
         HeaderFault::conflictingLengths},
    };
    for (const auto& c : cases) {
        HeaderCheck check = CheckHeader(c.header, c.kind);
        EXPECT_EQ(check.fault, c.fault) << c.header;
        // A refused header reports no length even where numbers could be read: 5 followed by 30
        // gives -1, neither of the two.
        EXPECT_EQ(check.contentLength, -1) << c.header;
    }
}

TEST(HttpHeaderCheck, LoneLineFeedsBecomeCrLf) {
    struct {
        std::string header, expected;
    } cases[] = {
        {"GET / HTTP/1.0\r\nA: b\r\n\r\n", "GET / HTTP/1.0\r\nA: b\r\n\r\n"},
        {"GET / HTTP/1.0\nA: b\n\n", "GET / HTTP/1.0\r\nA: b\r\n\r\n"},
        {"GET / HTTP/1.0\r\nA: b\nC: d\r\n\n", "GET / HTTP/1.0\r\nA: b\r\nC: d\r\n\r\n"},
        {"\n", "\r\n"},
        {"", ""},
    };
    // Not const, because the call rewrites the string in place. A line feed that already has its
    // CR gets no second one.
    for (auto& c : cases) {
        UseCrLfLineEnds(c.header);
        EXPECT_EQ(c.header, c.expected);
    }
}

}  // namespace
