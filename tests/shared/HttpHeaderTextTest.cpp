/*
 * Tests the functions that read and change raw header text, without a CHttpHeader around them.
 * Tables cover the end of the header, finding and removing lines, the parts of the request line,
 * status, length, dates and paths. FindNoCase and RemoveHeaderLines are also checked against a
 * simpler way to the same result. Field names match without regard to case at the start of a line,
 * and what follows the header end is body and left alone. The date tests run in a zone away from
 * GMT, because a parsed date shows GMT in its local fields.
 */
#include "shared/records/HttpHeaderText.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/Format.h"
#include "tests/shared/ScopedTimeZone.h"

namespace {

using namespace http;

TEST(HttpHeaderText, FindHeaderEndTakesTheEarliestSeparator) {
    // The end is the offset just behind the separator, 14 + 2 + 4 + 4 = 24 in the first row, and
    // the length of the separator comes back apart. CR LF CR LF, LF LF, CR CR and LF CR LF CR
    // count as separators. The one that comes first in the text wins, whatever its form, or part
    // of the body would be read as header.
    struct {
        const char* text;
        int32_t end;
        int32_t separator;
    } cases[] = {
        {"GET / HTTP/1.0\r\nA: b\r\n\r\nbody", 24, 4},
        {"GET / HTTP/1.0\nA: b\n\nbody", 21, 2},
        {"GET / HTTP/1.0\rA: b\r\rbody", 21, 2},
        {"GET / HTTP/1.0\n\r\n\rbody", 18, 4},
        {"GET / HTTP/1.0\nA: b\n\nC: d\r\n\r\n", 21, 2},  // LF LF before CR LF CR LF
        {"GET / HTTP/1.0\r\nA: b\r\n", -1, 0},
        {"", -1, 0},
        {"\r\n\r\nbody", 4, 4},
        {"A\r\n\nB", 4, 2},  // LF LF behind a CR
        {"A\r\r\nB", 3, 2},
        {"A\r\n\r", -1, 0},
    };
    for (const auto& c : cases) {
        // Set again for each row; 0 is expected where the text has no header end.
        int32_t separator = 0;
        EXPECT_EQ(FindHeaderEnd(c.text, &separator), c.end) << c.text;
        EXPECT_EQ(separator, c.separator) << c.text;
    }
    // Gives the offset of the line end itself, where FindHeaderEnd gives the one behind its
    // separator.
    EXPECT_EQ(FindHeaderLineEnd("abc\r\n"), 3);
    EXPECT_EQ(FindHeaderLineEnd("abc\ndef"), 3);
    EXPECT_EQ(FindHeaderLineEnd("abc"), -1);
}

TEST(HttpHeaderText, FieldsAreFoundByNameAtLineStarts) {
    struct {
        const char* name;
        const char* text;
        // An empty value is still a line found: "Host:" with nothing behind it returns true and
        // "", a missing line returns false and "".
        const char* value;  // null: not found
    } cases[] = {
        {"Cookie:", "GET / HTTP/1.0\r\nSet-Cookie: a=1\r\n\r\n", nullptr},
        {"Cookie:", "GET / HTTP/1.0\r\nSet-Cookie: a=1\r\nCookie: b=2\r\n\r\n", "b=2"},
        {"Host:", "GET / HTTP/1.0\r\nX-Forwarded-Host: evil\r\nHost: good\r\n\r\n", "good"},
        {"Host:", "GET / HTTP/1.0\r\nhOsT: mixed\r\n\r\n", "mixed"},
        // The value starts right after the colon, not at a later blank.
        {"Host:", "GET / HTTP/1.0\r\nHost:x\r\nUser-Agent: y\r\n\r\n", "x"},
        {"Host:", "GET / HTTP/1.0\r\nHost: \t spaced \r\n\r\n", "spaced"},
        {"Host:", "GET / HTTP/1.0\r\nHost:\r\nA: b\r\n\r\n", ""},
        // Only the first of repeated lines.
        {"Accept:", "GET / HTTP/1.0\r\nAccept: a\r\nAccept: b\r\n\r\n", "a"},
        // Folded lines join the value.
        {"X-Long:", "GET / HTTP/1.0\r\nX-Long: one\r\n two\r\n\tthree\r\nNext: n\r\n\r\n", "one two three"},
        // Not inside another line, a folded line or the body.
        {"Host:", "GET /Host: HTTP/1.0\r\n\r\n", nullptr},
        {"Host:", "GET / HTTP/1.0\r\nA: b\r\n Host: folded\r\n\r\n", nullptr},
        {"Host:", "POST / HTTP/1.0\r\nA: b\r\n\r\nHost: body\r\n", nullptr},
        // Without a header end the whole text counts; the last line may lack its line end.
        {"Host:", "GET / HTTP/1.0\r\nHost: last", "last"},
        {"Host:", "GET / HTTP/1.0\nHost: lf\n\n", "lf"},
    };
    for (const auto& c : cases) {
        // Must be gone after a failed search too, so that a caller who reuses the string does not
        // keep an old value.
        std::string value = "stale";
        EXPECT_EQ(GetHeaderValue(c.name, c.text, &value), c.value != nullptr) << c.text;
        EXPECT_EQ(value, c.value ? c.value : "") << c.text;
    }
    // Looks at repeated lines as well, where GetHeaderValue stops at the first: here the second
    // Cache-Control line holds the word, in capitals.
    EXPECT_TRUE(HeaderHolds("Cache-Control:", "no-cache",
                            "GET / HTTP/1.0\r\nCache-Control: private\r\nCache-Control: NO-CACHE\r\n\r\n"));
    EXPECT_FALSE(HeaderHolds("Pragma:", "no-cache", "GET / HTTP/1.0\r\nX-Pragma: no-cache\r\n\r\n"));
    EXPECT_EQ(FindNoCase("abcDEF", "cdE"), 2u);
    // A name longer than the range is not found, and nothing is read past the end.
    EXPECT_EQ(FindNoCase("abc", "abcd"), std::string_view::npos);
}

// Against a plain search on texts of few letters, both cases and caseless bytes, from every start.
TEST(HttpHeaderText, FindNoCaseAgreesWithPlainSearch) {
    auto plain = [](std::string_view range, std::string_view name, size_t from) {
        // The sum on the left avoids range.size() - name.size(), which would wrap round for a name
        // longer than the range. An empty name matches at from itself up to range.size(), and
        // gives npos one behind it.
        for (size_t at = from; at + name.size() <= range.size(); ++at)
            if (EqualsNoCase(range.substr(at, name.size()), name)) return at;
        return std::string_view::npos;
    };
    // With a fixed seed and plain remainders in place of a library distribution, the texts are the
    // same in each run, so a failure can be repeated.
    std::mt19937 random(7);
    // Two letters in both cases make hits and near hits frequent, while '/' and '.' have no other
    // case.
    const std::string letters = "aAbB/.";
    auto text = [&](size_t most) {
        // The length runs from 0 to most, which allows empty names and names longer than the
        // range.
        std::string out(random() % (most + 1), ' ');
        for (char& c : out)
            c = letters[random() % letters.size()];
        return out;
    };
    for (int n = 0; n < 3000; ++n) {
        std::string range = text(12), name = text(3);
        // Goes on past the last character, to the end itself and to one behind it, where the
        // search must give npos and not read on.
        for (size_t from = 0; from <= range.size() + 1; ++from)
            ASSERT_EQ(FindNoCase(range, name, from), plain(range, name, from))
                << "'" << name << "' in '" << range << "' from " << from;
    }
}

TEST(HttpHeaderText, RemoveHeaderLine) {
    // One call takes out the first line of the name, with its folded lines and its line end, or up
    // to the end of the text if that is missing. An empty name removes nothing.
    struct {
        const char* name;
        const char* text;
        const char* after;
    } cases[] = {
        {"Range:", "GET / HTTP/1.0\r\nIf-Range: x\r\nRange: bytes=1-\r\nA: b\r\n\r\n",
         "GET / HTTP/1.0\r\nIf-Range: x\r\nA: b\r\n\r\n"},
        {"Proxy-Connection:", "GET / HTTP/1.0\r\nproxy-connection: keep-alive\r\n\r\n",
         "GET / HTTP/1.0\r\n\r\n"},
        {"A:", "GET / HTTP/1.0\r\nA: 1\r\n more\r\nB: 2\r\n\r\n", "GET / HTTP/1.0\r\nB: 2\r\n\r\n"},
        {"A:", "GET / HTTP/1.0\nA: 1\nB: 2\n\n", "GET / HTTP/1.0\nB: 2\n\n"},
        {"A:", "GET / HTTP/1.0\r\nA: 1\r\nA: 2\r\n\r\n", "GET / HTTP/1.0\r\nA: 2\r\n\r\n"},
        {"A:", "GET / HTTP/1.0\r\nA: last", "GET / HTTP/1.0\r\n"},
        {"A:", "POST / HTTP/1.0\r\nB: 1\r\n\r\nA: body\r\n", "POST / HTTP/1.0\r\nB: 1\r\n\r\nA: body\r\n"},
        {"", "GET / HTTP/1.0\r\n\r\n", "GET / HTTP/1.0\r\n\r\n"},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        // The return value says whether the text changed. With a std::string on one side the
        // contents are compared and not the pointers.
        EXPECT_EQ(RemoveHeaderLine(c.name, text), std::string(c.text) != c.after) << c.text;
        EXPECT_EQ(text, c.after);
    }
}

TEST(HttpHeaderText, RemovingManyNamesInOnePassMatchesRemovingThemOneByOne) {
    const std::string_view names[] = {"Range:", "If-Range:", "Proxy-Connection:", "X:"};
    const char* texts[] = {
        "GET / HTTP/1.0\r\nRange: a\r\nHost: h\r\nrange: b\r\n\r\n",
        "GET / HTTP/1.0\r\nIf-Range: a\r\n  folded\r\n\tmore\r\nX: 1\r\nAccept: */*\r\n\r\nRange: body",
        "GET / HTTP/1.0\nProxy-Connection: keep-alive\nX: 2\n\nX: body",
        "GET / HTTP/1.0\r\nHost: h\r\n\r\n",
        "GET / HTTP/1.0\r\nX: a\n\rRange: b\n\rX: c\n\n",  // lone CRs: a line removed ends the header
        "GET / HTTP/1.0\rRange: a\rHost: h\r\r",
        "GET / HTTP/1.0\r\nRange: no end\r\nX:",
        "",
    };
    for (const char* original : texts) {
        std::string once = original, oneByOne = original;
        int expected = 0;
        for (std::string_view name : names)
            while (RemoveHeaderLine(name, oneByOne))
                ++expected;
        EXPECT_EQ(RemoveHeaderLines(names, once), expected) << original;
        EXPECT_EQ(once, oneByOne) << original;
    }
}

TEST(HttpHeaderText, RequestLine) {
    struct {
        const char* text;
        const char* method;
        const char* path;
        const char* scheme;
        bool absolute;
        const char* host;
        int32_t port;
    } cases[] = {
        {"GET http://a.test:8080/x/y HTTP/1.1\r\n\r\n", "GET", "/x/y", "http://", true, "a.test", 8080},
        {"GET HTTP://A.Test HTTP/1.0\r\n\r\n", "GET", "", "http://", true, "a.test", 80},
        {"GET /r?u=http://b.test/ HTTP/1.0\r\n\r\n", "GET", "/r?u=http://b.test/", "http://", false, "", 80},
        {"GET /p HTTP/1.0\r\nReferer: http://ref.test:81/\r\n\r\n", "GET", "/p", "http://", false, "", 80},
        {"GET /p HTTP/1.0\r\nHost: h.test:8081\r\n\r\n", "GET", "/p", "http://", false, "h.test", 8081},
        {"GET http://u.test:99/ HTTP/1.0\r\nHost: h.test:8081\r\n\r\n", "GET", "/", "http://", true, "h.test",
         99},
        {"GET http://u.test/ HTTP/1.0\r\nPort: 8000\r\n\r\n", "GET", "/", "http://", true, "u.test", 8000},
        {"GET http://u.test/ HTTP/1.0\r\nHost:\r\n\r\n", "GET", "/", "http://", true, "u.test", 80},
        {"GET http://u.test:0/ HTTP/1.0\r\n\r\n", "GET", "/", "http://", true, "u.test", 80},
        {"GET http://u.test:99999/ HTTP/1.0\r\n\r\n", "GET", "/", "http://", true, "u.test", 80},
        {"GET http://u.test/ HTTP/1.0\r\nPort: -5\r\n\r\n", "GET", "/", "http://", true, "u.test", 80},
        {"ftp://f.test/pub\r\n\r\n", "ftp://f.test/pub", "/pub", "ftp://", true, "f.test", 80},
        {"GET\r\n\r\n", "GET", "", "", false, "", 80},
        {"", "", "", "", false, "", 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string path, scheme, host;
        // The first word, whatever it is: a line that begins with its URL gives that URL.
        EXPECT_EQ(GetMethod(c.text), c.method);
        EXPECT_EQ(GetRequestPath(c.text, &path), *c.path != 0);
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(GetRequestScheme(c.text, &scheme), c.absolute);
        EXPECT_EQ(scheme, c.scheme);
        EXPECT_EQ(GetRequestHost(c.text, &host), *c.host != 0);
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(GetRequestPort(c.text), c.port);
    }
    std::string path;
    // The last argument is the marker that ends the URL, for a protocol whose version does not
    // begin with HTTP.
    EXPECT_TRUE(GetRequestPath("DESCRIBE rtsp://m.test/clip RTSP/1.0\r\n\r\n", &path, " RTSP/"));
    EXPECT_EQ(path, "/clip");
}

TEST(HttpHeaderText, StatusAndLength) {
    struct {
        const char* text;
        // -1 for no usable status. 100 counts as none while 101 passes. The code has to stand on
        // the first line, and "HTTP" must be in capitals or small letters throughout.
        int32_t status;
    } statuses[] = {
        {"HTTP/1.0 200 OK\r\n", 200},
        {"http/1.1 404 Not Found\r\n", 404},
        {"HTTP/1.1 100 Continue\r\n", -1},
        {"HTTP/1.1 101 Switching\r\n", 101},
        {"HTTP/1.0 abc\r\n", -1},
        {"HTTP/1.0\r\n200", -1},
        {"Http/1.0 200 OK\r\n", -1},
        {"GET / HTTP/1.0\r\n", -1},
        {"", -1},
    };
    for (const auto& c : statuses)
        EXPECT_EQ(GetStatusCode(c.text), c.status) << c.text;

    struct {
        const char* value;
        // Holds up to INT64_MAX; one more gives -1 and does not wrap to a negative or small
        // length. CheckHeader is stricter and refuses a length of 19 digits.
        int64_t length;
    } lengths[] = {{"12", 12},
                   {" 7 ", 7},
                   {"0", 0},
                   {"abc", -1},
                   {"-3", -1},
                   {"3000000000", 3000000000},
                   {"99999999999", 99999999999},
                   {"9223372036854775807", INT64_MAX},
                   {"9223372036854775808", -1},
                   {"99999999999999999999", -1},
                   {"", -1}};
    for (const auto& c : lengths)
        EXPECT_EQ(GetContentLength("HTTP/1.0 200 OK\r\ncontent-length: " + std::string(c.value) + "\r\n\r\n"),
                  c.length)
            << c.value;
    // A missing line gives the same -1 as an unreadable one, so the result cannot tell the two
    // apart.
    EXPECT_EQ(GetContentLength("HTTP/1.0 200 OK\r\n\r\n"), -1);
}

// Dates are held in GMT fields of the local zone: a zone away from GMT shows mix-ups.
class HttpDateTest : public ::testing::Test {
  private:
    // Five hours behind GMT, where HttpHeaderTest uses a zone ahead of it, so both directions of
    // the shift are covered.
    ScopedTimeZone m_zone{"EST5"};
};

TEST_F(HttpDateTest, ParsesTheThreeFormsAndHoldsTheLimits) {
    // Years are held between 1971 and 2037 while day and time stay: 1 Jan 2100 becomes 1 Jan 2037,
    // which is 2114380800. An offset is taken off: 10:49:37 +0200 is 08:49:37 GMT. The weekday may
    // be missing and is not checked against the date, as 1 Jan 1930 passes with both Wed and Thu.
    struct {
        const char* text;
        int64_t gmt;  // -1: does not parse
    } cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
        {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777},
        {"Sun Nov  6 08:49:37 1994", 784111777},
        {"06 Nov 1994 08:49:37 GMT", 784111777},
        {"Sun, 06 Nov 1994 10:49:37 +0200", 784111777},
        {"Sun, 06 Nov 1994 07:19:37 -0130", 784111777},
        {"Sun, 06 Nov 1994 08:49:37 0000", 784111777},
        {"Sun, 06 Nov 1994 08:49:37 +2400", 784111777},  // beyond 12 hours: no offset
        {"Sun, 06 Nov 1994 08:49:37 EST", 784111777},    // zone names give none
        {"Thu, 01 Jan 2029 00:00:00 GMT", 1861920000},
        {"Monday, 01-Jan-29 00:00:00 GMT", 1861920000},  // 29 is 2029
        {"Wed, 01 Jan 1930 00:00:00 GMT", 31536000},     // held at 1971
        {"Thu, 01-Jan-30 00:00:00 GMT", 31536000},       // 30 is 1930, held at 1971
        {"Fri, 01 Jan 2100 00:00:00 GMT", 2114380800},   // held at 2037
        {"Sun, 32 Nov 1994 08:49:37 GMT", -1},
        {"Sun, 00 Nov 1994 08:49:37 GMT", -1},
        {"Sun, 06 Nov 1994 24:00:00 GMT", -1},
        {"Sun, 06 Nov 1994 08:60:00 GMT", -1},
        {"Sun, 06 Nov 1994 8:49:37 GMT", -1},
        {"Sun, 06 Xyz 1994 08:49:37 GMT", -1},
        {"Sun, 06 Nov 1994", -1},
        {"Sun Nov  6 08:49:37", -1},
        {"garbage", -1},
        {"", -1},
    };
    for (const auto& c : cases) {
        // Some other time to start from; after a failed parse it is not looked at.
        CTime time(12345);
        bool parsed = ParseHttpDate(c.text, &time);
        EXPECT_EQ(parsed, c.gmt >= 0) << c.text;
        if (parsed && c.gmt >= 0) {
            // The parsed time shows GMT in its local fields, five hours away from the real instant
            // in this zone, so it is converted before the comparison.
            EXPECT_EQ(FromGmtFields(time).GetTime(), c.gmt) << c.text;
        }
    }
}

TEST_F(HttpDateTest, GmtFieldsRoundTripAndFormat) {
    CTime real(784111777);
    // In this zone the real instant reads 03:49:37. The converted one is 784129777, five hours
    // later, and reads 08:49:37.
    CTime fields = ToGmtFields(real);
    EXPECT_EQ(fields.GetHour(), 8);  // the local fields show GMT
    EXPECT_EQ(FromGmtFields(fields), real);
    // Prints the local fields as they stand and puts GMT behind them, so it needs a converted
    // time.
    EXPECT_EQ(FormatHttpDate(fields), "Sun, 06 Nov 1994 08:49:37 GMT");
    CTime parsed;
    // Ends the test on failure, as the next check relies on the parsed time. Parsing gives GMT
    // fields again, so the result equals fields and not real.
    ASSERT_TRUE(ParseHttpDate(FormatHttpDate(fields), &parsed));
    EXPECT_EQ(parsed, fields);
}

TEST(HttpHeaderText, CanonicalPath) {
    // Same rules as GetCanonicalUrl, but on a path alone. "/a/b/../c?q=1" loses its query and then
    // "b/..", which leaves "/a/c". In "/s?u=/x/../y" the query stays, and the dots inside it are
    // resolved like those of a path.
    struct {
        const char* path;
        const char* canonical;
    } cases[] = {
        {"/a/b/../c?q=1", "/a/c"},
        {"/x/y/../../z", "/z"},
        {"/../z", "/../z"},
        {"/a/./b/./c", "/a/b/c"},
        {"/a/.././b", "/b"},
        {"/s?u=/x/../y", "/s?u=/y"},  // the '?' lies before the last '/': the query stays
        {"/plain", "/plain"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CanonicalPath(c.path), c.canonical) << c.path;
}

}  // namespace
