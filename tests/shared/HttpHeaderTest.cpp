/*
 * Follows CHttpHeader from text to object to stored image. Captured files and literal headers are
 * parsed and compared field by field, URLs are rebuilt from the fields, and ImageOf and LoadImage
 * take a header to bytes and back. Distinct() supplies numbered values to the storing, copying and
 * resetting tests, so that a field in the wrong place shows in the bytes. Cache control, body and
 * chunk index are not in the image and are compared directly. Parsed HTTP dates show GMT in their
 * local fields and go through Gmt() before they are compared with a number.
 */
#include "shared/records/HttpHeader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "tests/shared/RecordImage.h"
#include "tests/shared/ScopedTimeZone.h"

namespace {

// Binary mode keeps CR LF and lone LF as the file has them, which header lengths and line ends
// depend on. A file that cannot be opened records a failure and gives an empty string; the calling
// test goes on with it.
std::string Fixture(const std::string& name) {
    std::filesystem::path path = std::filesystem::path(HTTP_FIXTURES) / name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Dates are held in GMT fields of the local zone: a zone away from GMT shows mix-ups.
class HttpHeaderTest : public ::testing::Test {
  private:
    // Nine hours ahead of GMT. As a member of the fixture it is in place before the test body
    // starts and lasts until the body is done.
    ScopedTimeZone m_zone{"JST-9"};
};

// Undoes the way an HTTP date is held. 08:49:37 GMT is kept as the instant at which the clock of
// this zone shows 08:49:37, here 784079377, nine hours early; FromGmtFields gives back 784111777.
int64_t Gmt(const HttpDate& date) {
    return http::FromGmtFields(date.time).GetTime();
}

// Expected fields for one fixture file. Answers go through the same parser as requests, so their
// version lands in the method and the rest of their first line in the path.
struct Captured {
    const char* file;
    const char* method;
    // Without scheme and host, except that CONNECT keeps its host:port here.
    const char* path;
    const char* scheme;
    int32_t absolute;
    const char* host;  // empty: no host
    // 80 where neither the URL nor a header line gives a port, in answers too.
    int32_t port;
    // -1 for a request. A header built without text has 200 instead, see EmptyHeaderDefaults.
    int32_t status;
    // -1 without a Content-Length line. The 22 of curl-post.txt is the size of the body in its
    // row: 3 + 2 + 15 + 2 bytes.
    int32_t contentLength;
    // 0 without a Content-Type line; a line with an empty value gives HTTP_CONTENT_OTHER, see
    // ContentTypeFlags.
    uint32_t typeFlags;
    // 1 when one of the Cache-Control lines names no-cache, although m_cacheControl keeps the
    // first line alone.
    int32_t noCache;
    int32_t keepAlive;
    const char* cookie;  // null: no line
    // Null leaves the body uncompared; an empty string demands that nothing follows.
    const char* body;    // what follows the header
};

const Captured kCaptured[] = {
    // Absolute URL through a proxy; two Cache-Control lines, the second saying no-cache;
    // "Proxy-Connection:" is not "Connection:".
    {"curl-proxy-get.txt", "GET", "/a/b/../c?q=1", "http://", 1, "example.test", 8080, -1, -1, 0, 1, 0,
     "sid=abc", ""},
    // Origin form: the port comes from the Host line; "x-forwarded-host:" and "set-cookie2:" are not
    // "Host:" and "Cookie:".
    {"curl-origin-get.txt", "GET", "/index.html", "http://", 0, "www.example.test", 8080, -1, -1, 0, 0, 0,
     nullptr, ""},
    // A body line that looks like a header is not one.
    {"curl-post.txt", "POST", "/form", "http://", 1, "example.test", 80, -1, 22, HTTP_CONTENT_APPLICATION, 0,
     0, nullptr, "a=1\r\nHost: evil.test\r\n"},
    {"curl-connect.txt", "CONNECT", "secure.example.test:443", "", 0, "secure.example.test", 443, -1, -1, 0,
     0, 0, nullptr, ""},
    {"wget-proxy-get.txt", "GET", "/dir/file.html", "http://", 1, "example.test", 80, -1, -1, 0, 0, 1,
     nullptr, ""},
    // HTTP/1.0 without a Host line and without any other header.
    {"curl-http10-nohost.txt", "GET", "/plain", "http://", 0, "", 80, -1, -1, 0, 0, 0, nullptr, ""},
    // Lower-case names; "No-Cache" in capitals.
    {"python-lowercase.txt", "GET", "/lower?x=1", "http://", 0, "lower.example.test", 80, -1, -1, 0, 1, 0,
     nullptr, ""},
    // Bare LF lines, folded lines; the folded " Host:" is part of the User-Agent value.
    {"handmade-folded-lf.txt", "GET", "/x", "http://", 1, "fold.test", 80, -1, -1, 0, 0, 0, nullptr, ""},
    {"python-200-html.txt", "HTTP/1.0", "200 OK", "", 0, "", 80, 200, 29,
     HTTP_CONTENT_HTML | HTTP_CONTENT_TEXT, 0, 0, nullptr, "<html><body>hi</body></html>\n"},
    // No Content-type line at all.
    {"python-301.txt", "HTTP/1.0", "301 Moved Permanently", "", 0, "", 80, 301, 0, 0, 0, 0, nullptr, ""},
    {"python-304.txt", "HTTP/1.0", "304 Not Modified", "", 0, "", 80, 304, -1, 0, 0, 0, nullptr, ""},
    {"python-404.txt", "HTTP/1.0", "404 File not found", "", 0, "", 80, 404, 335,
     HTTP_CONTENT_HTML | HTTP_CONTENT_TEXT, 0, 0, nullptr, nullptr},
};

TEST_F(HttpHeaderTest, CapturedRequestsAndAnswersParse) {
    for (const Captured& c : kCaptured) {
        // Adds the file name to failures, which the checks below do not print themselves.
        SCOPED_TRACE(c.file);
        std::string text = Fixture(c.file);
        CHttpHeader h(text);
        EXPECT_EQ(h.m_builtFromText, 1);
        EXPECT_EQ(h.m_method, c.method);
        EXPECT_EQ(h.m_path, c.path);
        // The presence flags are derived from the expected text: an empty path or host in the
        // table means a flag of 0.
        EXPECT_EQ(h.m_pathPresent, *c.path ? 1 : 0);
        EXPECT_EQ(h.m_scheme, c.scheme);
        EXPECT_EQ(h.m_absoluteUrl, c.absolute);
        EXPECT_EQ(h.m_host.value, c.host);
        EXPECT_EQ(h.m_host.present, *c.host ? 1 : 0);
        EXPECT_EQ(h.m_port, c.port);
        EXPECT_EQ(h.m_status, c.status);
        EXPECT_EQ(h.m_contentLength, c.contentLength);
        EXPECT_EQ(h.m_contentTypeFlags, c.typeFlags);
        EXPECT_EQ(h.m_noCache, c.noCache);
        EXPECT_EQ(h.m_keepAlive, c.keepAlive);
        EXPECT_EQ(h.m_cookie.present, c.cookie ? 1 : 0);
        // Null means no Cookie line, and comparing a std::string with a null pointer would be
        // undefined.
        if (c.cookie) {
            EXPECT_EQ(h.m_cookie.value, c.cookie);
        }
        // Ends the test on failure: an unset length is -1, which as a size_t lies far past the end
        // and would make substr throw.
        ASSERT_GT(h.m_headerLength, 0);
        if (c.body) {
            // The length includes the empty line that closes the header, so it is the offset of
            // the first body byte.
            EXPECT_EQ(text.substr(static_cast<size_t>(h.m_headerLength)), c.body);
        }
        EXPECT_EQ(h.m_ftp, 0);
    }
}

TEST_F(HttpHeaderTest, CapturedFieldValues) {
    CHttpHeader proxyGet(Fixture("curl-proxy-get.txt"));
    EXPECT_EQ(proxyGet.m_cacheControl.value, "private");  // the first line
    EXPECT_EQ(proxyGet.m_userAgent.value, "curl/7.88.1");
    EXPECT_EQ(proxyGet.m_accept.value, "*/*");
    EXPECT_EQ(proxyGet.m_acceptLanguage.present, 0);  // "Accept:" is not "Accept-Language:"
    EXPECT_EQ(proxyGet.BuildURL(), "http://example.test:8080/a/b/../c?q=1");
    // The canonical form drops the query and resolves "b/..", while host and port stay.
    EXPECT_EQ(proxyGet.BuildURL(true), "http://example.test:8080/a/c");

    CHttpHeader lower(Fixture("python-lowercase.txt"));
    EXPECT_EQ(lower.m_userAgent.value, "py");
    // A date without its line holds the current time, so the flag has to be right before the value
    // means something.
    ASSERT_EQ(lower.m_ifModifiedSince.present, 1);
    EXPECT_EQ(Gmt(lower.m_ifModifiedSince), 784111777);  // Sun, 06 Nov 1994 08:49:37 GMT

    CHttpHeader folded(Fixture("handmade-folded-lf.txt"));
    // Each folded line joins with one blank. The "Host:" in it must not act as a line of its own,
    // and kCaptured accordingly expects fold.test as the host.
    EXPECT_EQ(folded.m_userAgent.value, "first second Host: not-this.test");
    EXPECT_EQ(folded.m_accept.value, "*/*");

    CHttpHeader html(Fixture("python-200-html.txt"));
    EXPECT_EQ(html.m_contentType, "text/html");
    ASSERT_EQ(html.m_lastModified.present, 1);
    EXPECT_EQ(Gmt(html.m_lastModified), 981173106);  // Sat, 03 Feb 2001 04:05:06 GMT
    EXPECT_EQ(html.m_date.present, 1);
    EXPECT_EQ(html.m_expires.present, 0);
    EXPECT_EQ(html.m_location.present, 0);

    CHttpHeader moved(Fixture("python-301.txt"));
    EXPECT_EQ(moved.m_location.present, 1);
    EXPECT_EQ(moved.m_location.value, "/sub/");
    // In a 200 answer a Location line is not taken over; in the 301 above it is.
    EXPECT_EQ(CHttpHeader("HTTP/1.0 200 OK\r\nLocation: /x\r\n\r\n").m_location.present, 0);

    CHttpHeader missing(Fixture("python-404.txt"));
    EXPECT_EQ(missing.m_contentType, "text/html;charset=utf-8");
    EXPECT_EQ(missing.m_connection.value, "close");
    EXPECT_TRUE(missing.IsStatus404());
}

TEST_F(HttpHeaderTest, EmptyHeaderDefaults) {
    // Taken before the header is made. CTime counts whole seconds, so a header made within the
    // same second compares equal, which GE allows.
    CTime before = CTime::GetCurrentTime();
    CHttpHeader h;
    EXPECT_EQ(h.m_status, 200);
    EXPECT_EQ(h.m_contentLength, -1);
    EXPECT_EQ(h.m_headerLength, -1);
    EXPECT_EQ(h.m_port, 80);
    EXPECT_EQ(h.m_builtFromText, 0);
    EXPECT_EQ(h.m_host.present, 0);
    for (const HttpDate* d :
         {&h.m_date, &h.m_expires, &h.m_lastModified, &h.m_ifModifiedSince, &h.m_scheduleTime}) {
        EXPECT_EQ(d->present, 0);
        // Unset dates hold the real current time, not GMT fields: those would lie nine hours
        // earlier in this zone and fail here.
        EXPECT_GE(d->time, before);
    }
    EXPECT_GE(h.m_creationTime, before);
    // Scheme and host are empty, and what is left is the "/" that stands in for an empty path.
    EXPECT_EQ(h.BuildURL(), "/");
}

TEST_F(HttpHeaderTest, PrivateLinesAndFlags) {
    // The URL has no port, so the Port line supplies 2121, and BuildURL writes it out. No-Cache is
    // found as the second item of its list and without regard to case.
    CHttpHeader h(
        "GET ftp://files.test/pub/a.txt HTTP/1.0\r\n"
        "DV-Precache-Depth: 2\r\n"
        "DV-Precache-Client: 10.0.0.5\r\n"
        "DV-Precache-MaxDepth: 3\r\n"
        "DV-Schedule-Time: 1000000000\r\n"
        "DV-Scheduler-Item: 77\r\n"
        "DV-Dont-Store-to-Cache: 1\r\n"
        "Port: 2121\r\n"
        "Pragma: x\r\n"
        "Cache-Control: private, No-Cache\r\n"
        "Connection: close\r\n\r\n");
    EXPECT_EQ(h.m_ftp, 1);
    EXPECT_EQ(h.m_scheme, "ftp://");
    EXPECT_EQ(h.m_port, 2121);
    EXPECT_EQ(h.m_precacheDepth.value, "2");
    EXPECT_EQ(h.m_precacheClient.value, "10.0.0.5");
    EXPECT_EQ(h.m_precacheMaxDepth.value, "3");
    EXPECT_EQ(h.m_schedulerItem.value, "77");
    EXPECT_EQ(h.m_dontStore.value, "1");
    EXPECT_EQ(h.m_scheduleTime.present, 1);
    // The line carries seconds since 1970, so the time is compared without Gmt(); a shift into GMT
    // fields would put it off by 32400.
    EXPECT_EQ(h.m_scheduleTime.time.GetTime(), 1000000000);
    EXPECT_EQ(h.m_noCache, 1);
    EXPECT_EQ(h.m_connection.value, "close");
    EXPECT_EQ(h.m_keepAlive, 0);
    EXPECT_EQ(h.BuildURL(), "ftp://files.test:2121/pub/a.txt");
}

TEST_F(HttpHeaderTest, ContentTypeFlags) {
    // A subtype with a flag of its own adds it to the flag of the main type; image/gif gives the
    // main flag alone. Case and parameters do not count, so "Text/HTML; charset=utf-8" equals
    // text/html. A type that matches nothing, the empty one included, gives HTTP_CONTENT_OTHER.
    struct {
        const char* type;
        uint32_t flags;
    } cases[] = {
        {"text/html", HTTP_CONTENT_HTML | HTTP_CONTENT_TEXT},
        {"Text/HTML; charset=utf-8", HTTP_CONTENT_HTML | HTTP_CONTENT_TEXT},
        {"image/gif", HTTP_CONTENT_IMAGE},
        {"text/css", HTTP_CONTENT_CSS | HTTP_CONTENT_TEXT},
        {"text/plain", HTTP_CONTENT_PLAIN | HTTP_CONTENT_TEXT},
        {"video/quicktime", HTTP_CONTENT_QUICKTIME | HTTP_CONTENT_VIDEO},
        {"application/java/x", HTTP_CONTENT_JAVA | HTTP_CONTENT_APPLICATION},
        {"audio/basic", HTTP_CONTENT_BASIC | HTTP_CONTENT_AUDIO},
        {"application/octet-stream", HTTP_CONTENT_APPLICATION},
        {"something", HTTP_CONTENT_OTHER},
        {"", HTTP_CONTENT_OTHER},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetContentTypeFlags(c.type), c.flags) << c.type;
        // The same flags must come out of a whole answer, where the value is first cut from its
        // line.
        CHttpHeader h("HTTP/1.0 200 OK\r\nContent-type: " + std::string(c.type) + "\r\n\r\n");
        EXPECT_EQ(h.m_contentTypeFlags, c.flags) << c.type;
    }
}

TEST_F(HttpHeaderTest, BuildUrl) {
    struct {
        const char* scheme;
        const char* host;
        int32_t port;
        const char* path;
        bool canonical;
        const char* url;
    } cases[] = {
        {"http://", "a.test", 80, "/x", false, "http://a.test/x"},
        {"http://", "a.test", 8080, "/x", false, "http://a.test:8080/x"},
        {"http://", "a.test", 80, "", false, "http://a.test/"},
        {"http://", "a.test", 80, "http://other.test/y", false, "http://a.test/y"},
        {"http://", "a.test", 80, "http://other.test", false, "http://a.test/"},
        {"http://", "a.test", 80, "/a/b/../c?q=1", true, "http://a.test/a/c"},
        {"http://", "a.test", 80, "/a/b/../c?q=1", false, "http://a.test/a/b/../c?q=1"},
        {"http://", "a.test", 80, "/a/./b/", true, "http://a.test/a/b/"},
        {"http://", "a.test", 80, "/s?u=/x", true, "http://a.test/s?u=/x"},
    };
    for (const auto& c : cases) {
        CHttpHeader h;
        h.m_scheme = c.scheme;
        // The present flag stays 0 here; BuildURL goes by the value.
        h.m_host.value = c.host;
        h.m_port = c.port;
        h.m_path = c.path;
        EXPECT_EQ(h.BuildURL(c.canonical), c.url) << c.path;
    }
}

// Every field a distinct value, so that a swapped pair shows.
CHttpHeader Distinct() {
    CHttpHeader h;
    // Captured by reference in the lambdas below, so the order of the assignments fixes the
    // numbers. Moving or adding one shifts those after it and with them the bytes expected in
    // ImageLayoutAndRoundTrip.
    int n = 0;
    auto next = [&n] { return ++n; };
    auto text = [&n](const char* name) { return std::string(name) + std::to_string(++n); };
    // Uses two numbers, the flag first, since a braced list is evaluated from left to right. The
    // host gets 15 and 16: 15 is odd, so present is 1, and the value is "host16".
    auto field = [&](const char* name) { return HttpField{next() % 2 ? 1 : 0, text(name)}; };
    // m_date takes the number 11 and becomes 1000011, which the image shows as 4b 42 0f 00.
    auto date = [&] { return HttpDate{1, CTime(1000000 + next())}; };
    h.m_method = text("method");
    h.m_path = text("path");
    h.m_pathPresent = next();
    h.m_scheme = text("scheme");
    h.m_absoluteUrl = next();
    h.m_status = next();
    h.m_contentLength = next();
    h.m_contentTypeFlags = next();
    h.m_contentType = text("type");
    h.m_headerLength = next();
    h.m_date = date();
    h.m_expires = date();
    h.m_lastModified = date();
    h.m_ifModifiedSince = date();
    h.m_host = field("host");
    h.m_port = next();
    h.m_userAgent = field("ua");
    h.m_referer = field("ref");
    h.m_acceptLanguage = field("lang");
    h.m_acceptCharset = field("charset");
    h.m_accept = field("accept");
    h.m_pragma = field("pragma");
    h.m_clientAddress = text("client");
    h.m_serverAddress = text("server");
    h.m_precacheDepth = field("depth");
    h.m_precacheClient = field("pclient");
    h.m_precacheMaxDepth = field("max");
    h.m_schedulerItem = field("item");
    h.m_builtFromText = next();
    h.m_location = field("loc");
    h.m_scheduleTime = date();
    h.m_dontStore = field("dont");
    h.m_bytesReceived = next();
    h.m_expectedLength = next();
    h.m_connectionId = static_cast<uint32_t>(next());
    h.m_cookie = field("cookie");
    h.m_noCache = next();
    h.m_connection = field("conn");
    h.m_keepAlive = next();
    h.m_queueLinks = next();
    h.m_ftp = next();
    // These take 57 to 64. The image holds the first of them apart from the other seven.
    for (int32_t& v : h.m_cacheValues)
        v = next();
    // The base of 2000000 tells these two times from the dates above in the image.
    h.m_cacheTime = CTime(2000000 + next());
    h.m_creationTime = CTime(2000000 + next());
    h.m_userName = text("user");
    h.m_userText2 = text("second");
    h.m_userFlag = next();
    return h;
}

TEST_F(HttpHeaderTest, ImageLayoutAndRoundTrip) {
    CHttpHeader h = Distinct();
    std::string image = ImageOf(h);
    // The schema number 6 leads. Numbers take four bytes, low byte first, and strings follow a
    // length byte: 07, then "method1". The order is not that of Distinct(): m_expires comes after
    // m_noCache and has its time before its flag, while the other dates have the flag first. This
    // is the stored format, so bytes that differ here mean that images written before are read
    // differently.
    EXPECT_TRUE(ImageIs(image,
                        "06 00 00 00 07 6d 65 74 68 6f 64 31 05 70 61 74 "
                        "68 32 03 00 00 00 07 73 63 68 65 6d 65 34 05 00 "
                        "00 00 06 00 00 00 07 00 00 00 08 00 00 00 05 74 "
                        "79 70 65 39 0a 00 00 00 01 00 00 00 4b 42 0f 00 "
                        "01 00 00 00 4d 42 0f 00 01 00 00 00 4e 42 0f 00 "
                        "01 00 00 00 06 68 6f 73 74 31 36 11 00 00 00 00 "
                        "00 00 00 04 75 61 31 39 00 00 00 00 06 6c 61 6e "
                        "67 32 33 00 00 00 00 09 63 68 61 72 73 65 74 32 "
                        "35 00 00 00 00 08 61 63 63 65 70 74 32 37 00 00 "
                        "00 00 08 70 72 61 67 6d 61 32 39 08 63 6c 69 65 "
                        "6e 74 33 30 08 73 65 72 76 65 72 33 31 00 00 00 "
                        "00 07 64 65 70 74 68 33 33 00 00 00 00 09 70 63 "
                        "6c 69 65 6e 74 33 35 00 00 00 00 05 6d 61 78 33 "
                        "37 28 00 00 00 01 00 00 00 05 6c 6f 63 34 32 01 "
                        "00 00 00 6b 42 0f 00 2e 00 00 00 2f 00 00 00 30 "
                        "00 00 00 c1 84 1e 00 c2 84 1e 00 01 00 00 00 08 "
                        "63 6f 6f 6b 69 65 35 30 33 00 00 00 4c 42 0f 00 "
                        "01 00 00 00 00 00 00 00 06 63 6f 6e 6e 35 33 36 "
                        "00 00 00 00 00 00 00 06 64 6f 6e 74 34 35 00 00 "
                        "00 00 06 69 74 65 6d 33 39 37 00 00 00 38 00 00 "
                        "00 39 00 00 00 00 00 00 00 05 72 65 66 32 31 06 "
                        "75 73 65 72 36 37 08 73 65 63 6f 6e 64 36 38 45 "
                        "00 00 00 3a 00 00 00 3b 00 00 00 3c 00 00 00 3d "
                        "00 00 00 3e 00 00 00 3f 00 00 00 40 00 00 00 "));

    CHttpHeader back;
    EXPECT_TRUE(LoadImage(back, image));
    // Writing the loaded header again compares the stored fields in one go: a value loaded into
    // the wrong field would come out at another place.
    EXPECT_EQ(ImageOf(back), image);
    // Some fields are also compared by themselves: the expiry date has its own layout, the referer
    // and the user name came with later schemas, and the cache values are split over two places.
    EXPECT_EQ(back.m_expires, h.m_expires);
    EXPECT_EQ(back.m_referer, h.m_referer);
    EXPECT_EQ(back.m_cacheValues, h.m_cacheValues);
    EXPECT_EQ(back.m_userName, h.m_userName);
}

TEST_F(HttpHeaderTest, ParsedHeaderRoundTrips) {
    for (const Captured& c : kCaptured) {
        CHttpHeader h(Fixture(c.file));
        CHttpHeader back;
        EXPECT_TRUE(LoadImage(back, ImageOf(h)));
        // Dates that the text lacks were set to the current time when h was made; they must come
        // back from the image and not be set anew in the loaded header.
        EXPECT_EQ(ImageOf(back), ImageOf(h)) << c.file;
        EXPECT_EQ(back.m_host, h.m_host) << c.file;
    }
}

TEST_F(HttpHeaderTest, AnswerPast2GiBKeepsItsLengthWhileTheImageHolds32Bits) {
    CHttpHeader h("HTTP/1.0 200 OK\r\nContent-Length: 5000000000\r\n\r\n");
    EXPECT_EQ(h.m_contentLength, 5000000000);
    CHttpHeader back;
    EXPECT_TRUE(LoadImage(back, ImageOf(h)));
    // The image has four bytes for the length, so it is held at 2147483647. Cutting off the high
    // bits would give 705032704 instead, a believable but wrong length.
    EXPECT_EQ(back.m_contentLength, INT32_MAX);
}

TEST_F(HttpHeaderTest, OlderImagesLeaveLaterFieldsEmpty) {
    // Bytes each schema from 2 on appends, for the values Distinct() gives them.
    CHttpHeader h = Distinct();
    // Later schemas add their fields at the end, so cutting the tail turns a current image into an
    // older one. tail(n) sums what the schemas from n on append; with the values of Distinct(),
    // tail(2) is 10 + 20 + 4 + 8 + 16 = 58 bytes.
    auto tail = [&](int fromSchema) {
        size_t bytes = 0;
        // The referer: four bytes of flag, the length byte and the text, here 4 + 1 + 5.
        if (fromSchema <= 2) bytes += 4 + 1 + h.m_referer.value.size();
        // User name and second text, with a length byte before each, then the user flag: 7 + 9 +
        // 4.
        if (fromSchema <= 3) bytes += 1 + h.m_userName.size() + 1 + h.m_userText2.size() + 4;
        // m_cacheValues[1]. Schema 5 appends [2] and [3], and schema 6 the last four.
        if (fromSchema <= 4) bytes += 4;
        if (fromSchema <= 5) bytes += 8;
        if (fromSchema <= 6) bytes += 16;
        return bytes;
    };
    for (int32_t schema = 1; schema <= 5; ++schema) {
        SCOPED_TRACE(schema);
        std::string image = ImageOf(h);
        // Cuts from the next schema on: for schema 1 the image now ends right behind
        // m_cacheValues[0], for schema 5 just the last 16 bytes go.
        image.resize(image.size() - tail(schema + 1));
        // The schema number at the front tells the loader where to stop, so it has to match the
        // cut. It is copied in the byte order of the machine, which fits the image where the low
        // byte comes first.
        std::memcpy(image.data(), &schema, sizeof schema);
        // Starts fresh, so a field that the older image lacks shows as 0 or empty.
        CHttpHeader back;
        EXPECT_TRUE(LoadImage(back, image));
        EXPECT_EQ(back.m_method, h.m_method);
        EXPECT_EQ(back.m_cacheValues[0], h.m_cacheValues[0]);
        EXPECT_EQ(back.m_referer.present, schema >= 2 ? h.m_referer.present : 0);
        EXPECT_EQ(back.m_userName, schema >= 3 ? h.m_userName : "");
        EXPECT_EQ(back.m_cacheValues[1], schema >= 4 ? h.m_cacheValues[1] : 0);
        EXPECT_EQ(back.m_cacheValues[3], schema >= 5 ? h.m_cacheValues[3] : 0);
        EXPECT_EQ(back.m_cacheValues[7], 0);
    }
}

TEST_F(HttpHeaderTest, TruncatedImageThrows) {
    CHttpHeader h = Distinct();
    std::string image = ImageOf(h);
    // Nothing at all, a cut within the schema number, one in the middle and one byte short of
    // complete. A short image must throw, or a half-filled header would pass for a loaded one.
    for (size_t cut : {size_t{0}, size_t{3}, image.size() / 2, image.size() - 1}) {
        CHttpHeader back;
        EXPECT_THROW(LoadImage(back, image.substr(0, cut)), CArchiveException) << cut;
    }
}

TEST_F(HttpHeaderTest, CopyTakesEveryValueAndKeepsItsIdentity) {
    CHttpHeader h = Distinct();
    // Neither this nor the body and chunk index are in the image, so equal images say nothing
    // about them and they are compared one by one below.
    h.m_cacheControl = {1, "no-store"};
    h.SetBody("body bytes", 3);
    CHttpHeader copy(h);
    EXPECT_EQ(ImageOf(copy), ImageOf(h));
    EXPECT_EQ(copy.m_cacheControl, h.m_cacheControl);
    EXPECT_EQ(copy.m_body, "body bytes");
    EXPECT_EQ(copy.m_chunkIndex, 3);
    // The id belongs to the object and not to its contents: a copy gets one of its own, and the
    // assignment below leaves the id of its target alone.
    EXPECT_NE(copy.GetId(), h.GetId());

    CHttpHeader assigned;
    uint32_t id = assigned.GetId();
    assigned = h;
    EXPECT_EQ(ImageOf(assigned), ImageOf(h));
    EXPECT_EQ(assigned.GetId(), id);
}

TEST_F(HttpHeaderTest, ResetGivesANewHeadersValuesAndKeepsTheIdentity) {
    CHttpHeader reused = Distinct();
    reused.m_cacheControl = {1, "no-store"};
    reused.SetBody("body bytes", 3);
    uint32_t id = reused.GetId();
    for (const Captured& c : kCaptured) {
        std::string text = Fixture(c.file);
        // Fields not present default to now: one of the two fresh headers was made in its second.
        CHttpHeader before(text);
        // One object takes text after text, so a value left over from Distinct() or from the
        // previous file would show in the image.
        reused.Reset(text);
        CHttpHeader after(text);
        std::string image = ImageOf(reused);
        EXPECT_TRUE(image == ImageOf(before) || image == ImageOf(after)) << c.file;
        EXPECT_EQ(reused.m_cacheControl, after.m_cacheControl) << c.file;
        EXPECT_TRUE(reused.m_body.empty()) << c.file;
        EXPECT_EQ(reused.GetId(), id) << c.file;
    }
    CHttpHeader emptyBefore;
    // Without text, Reset has to lead to the same state as the constructor without text, whatever
    // the object held before.
    reused.Reset();
    CHttpHeader emptyAfter;
    std::string image = ImageOf(reused);
    EXPECT_TRUE(image == ImageOf(emptyBefore) || image == ImageOf(emptyAfter));
    EXPECT_EQ(reused.GetId(), id);
}

TEST_F(HttpHeaderTest, CreatedByClassName) {
    // CreateObject hands over a raw pointer, which the unique_ptr then frees. The lookup goes by
    // the name as a string, so renaming the class breaks it without a compile error there.
    std::unique_ptr<CObject> object(CRuntimeClass::FromName("CHttpHeader")->CreateObject());
    // Ends the test on failure, because the next check dereferences the object.
    ASSERT_TRUE(dynamic_cast<CHttpHeader*>(object.get()));
    EXPECT_TRUE(object->IsKindOf(RUNTIME_CLASS(CDVObject)));
}

TEST(HttpHeaderCanonicalUrl, QueriesDotSegmentsAndTheHost) {
    // A query goes if its '?' lies behind the last '/'. A ".." takes the segment before it along:
    // /x/y/../../z becomes /x/../z and then /z. With no segment left to take, the ".." stays, so
    // the host cannot be eaten up.
    struct Case {
        const char* url;
        const char* canonical;
    } cases[] = {
        {"http://h/a/b/../c", "http://h/a/c"},
        {"http://h/x/y/../../z", "http://h/z"},
        {"/x/y/../../z", "/z"},
        {"/../z", "/../z"},  // nothing before its first slash: left as it is
        {"http://h/a/./b/./c", "http://h/a/b/c"},
        {"http://h/a/page?q=1", "http://h/a/page"},
        {"http://h/a/page?next=/b/c", "http://h/a/page?next=/b/c"},  // the '?' comes before the last '/'
        {"http://h/../etc", "http://h/../etc"},                      // never into the host
        {"ftp://files.example/pub/../readme.txt", "ftp://files.example/readme.txt"},
        {"http://h", "http://h"},
    };
    // Has no URL of its own yet, so the results in the loop come from the argument.
    CHttpHeader header;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(header.GetCanonicalUrl(c.url), c.canonical);
    }
    // Without a URL: the header's own.
    header.m_scheme = "http://";
    header.m_host = {1, "example.org"};
    header.m_path = "/a/../b.html?x=1";
    // Scheme, host and path are put together, with port 80 left out, and then made canonical:
    // "?x=1" goes and "a/.." falls away.
    EXPECT_EQ(header.GetCanonicalUrl(), "http://example.org/b.html");
}

}  // namespace
