// What the proxy's own pages take from a request: form fields, redirect targets, file names, and
// the escaping of inserted text, as tables of hostile and ordinary input.
#include <gtest/gtest.h>

#include "engine/http/OwnPageInput.h"

namespace {

// The table puts the two kinds of empty apart: a missing field and an empty one both read as "",
// while only an overlong value gives nullopt.
TEST(OwnPageInputTest, FormFieldsAreReadByExactNameAndDecoded) {
    struct Case {
        std::string body;
        std::string name;
        std::optional<std::string> value;
    };
    // This is one byte past the longest value accepted, which is 1,023. The limit counts decoded
    // bytes: the last case is 999 plains and 24 escapes, 1,071 bytes as sent but 1,023 once
    // decoded, so it passes.
    const std::string over(1024, 'x');
    const Case cases[] = {
        {"UserID=alice&Password=pw", "Password", "pw"},  // the last field runs to the end
        {"UserID=alice&Password=pw", "UserID", "alice"},
        {"xUserID=mallory&UserID=alice", "UserID", "alice"},
        {"UserID", "UserID", ""},
        {"Password=a+b%20c%2B", "Password", "a b c+"},
        {"URL=%0d%0a%zz%4", "URL", "\r\n%zz%4"},  // broken escapes stay as they stand
        {"U%52L=x", "URL", "x"},
        {"Password=", "Password", ""},
        {"Other=1", "Password", ""},
        {"URL=" + std::string(1023, 'x'), "URL", std::string(1023, 'x')},
        {"URL=" + over, "URL", std::nullopt},
        {"URL=" + std::string(999, 'x') +
             "%41%41%41%41%41%41%41%41%41%41%41%41%41%41%41%41%41%41%41%41%41%41%41%41",
         "URL", std::string(999, 'x') + std::string(24, 'A')},
    };
    for (const Case& c : cases) {
        // Some bodies are over a kilobyte long, so the trace shows only their start.
        SCOPED_TRACE(c.body.substr(0, 60));
        EXPECT_EQ(www::ReadFormField(c.body, c.name), c.value);
    }
}

TEST(OwnPageInputTest, RedirectGoesOnlyToAbsoluteWebUrls) {
    const std::string fallback = "http://pages.invalid/login";
    // The flag says whether the URL comes back unchanged; a refused one gives the fallback. HTTPS
    // keeps its capitals, so the scheme is compared without regard to case but not rewritten.
    const std::pair<std::string, bool> cases[] = {
        {"http://example.test/a?b=1", true},
        {"HTTPS://example.test/", true},
        {"ftp://example.test/f", true},
        {"http://example.test/\r\nSet-Cookie: x", false},
        {"http://example.test/\x7f", false},
        {"http://example.test/ a", false},
        {"javascript:alert(1)", false},
        {"data:text/html,<script>", false},
        {"//example.test/", false},
        {"http:///path", false},
        {"http://", false},
        {"", false},
    };
    for (const auto& [url, kept] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(www::SafeRedirectTarget(url, fallback), kept ? url : fallback);
    }
}

TEST(OwnPageInputTest, FileNamesStayInTheirFolder) {
    // Names are judged after decoding, so %2e%2e fails just as .. does. The query is cut first:
    // "?only" leaves an empty name, which is refused.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"Totals", "Totals"},     {"Brackenfold%20Logo.gif?x=1", "Brackenfold Logo.gif"},
        {"..", std::nullopt},     {"%2e%2e", std::nullopt},
        {"..%2fx", std::nullopt}, {"a%2fb", std::nullopt},
        {"a/b", std::nullopt},    {"..%5cx", std::nullopt},
        {"a\\b", std::nullopt},   {"a%00b", std::nullopt},
        {"a%0d", std::nullopt},   {"a%7f", std::nullopt},
        {"", std::nullopt},       {"?only", std::nullopt},
    };
    for (const auto& [path, name] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(www::PlainFileName(path), name);
    }
}

TEST(OwnPageInputTest, EscapingAndTypes) {
    // The ampersands of the entities put in must not be escaped again: '&' becomes
    // &#39;&amp;&#39;.
    EXPECT_EQ(www::EscapeHtml("<a href=\"x\">'&'</a>"),
              "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
    const std::pair<const char*, const char*> types[] = {
        {"a.JPG", "image/jpeg"},
        {"a.jpeg", "image/jpeg"},
        {"a.gif", "image/gif"},
        {"a.zip", "application/zip"},
        {"a.HTM", "text/html"},
        {"a.html", "text/html"},
        {"a.txt", "text/plain"},
        {"a.text", "text/plain"},
        {"a.log", "application/octet-stream"},
        {"noext", "application/octet-stream"},
    };
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two const char* would compare addresses.
    for (const auto& [name, type] : types)
        EXPECT_STREQ(www::ContentTypeOf(name), type) << name;
}

}  // namespace
