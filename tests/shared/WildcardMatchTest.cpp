#include "shared/records/WildcardMatch.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* pattern;
    const char* text;
    bool ignoreCase;
    bool match;
};

const Case kCases[] = {
    // Hosts.
    {"*.b.c", "a.b.c", false, true},
    {"*.b.c", "b.c", false, false},
    {"www.example.test", "www.example.test", false, true},
    {"www.example.test", "WWW.Example.Test", false, false},
    {"www.example.test", "WWW.Example.Test", true, true},
    {"*.EXAMPLE.test", "ads.example.TEST", true, true},
    // A lone star, also for the empty text.
    {"*", "", false, true},
    {"*", "anything at all", false, true},
    {"", "", false, true},
    {"", "x", false, false},
    // The first occurrence of the run only, no backtracking.
    {"*a*b", "xaab", false, true},
    {"*.c", "a.c.b.c", false, false},
    {"*qty=", "/buy?qty=2&qty=", false, false},
    {"*qty=", "/buy?qty=", false, true},
    {"*logout*", "http://s.test/LogOut.asp", true, true},
    {"*logout*", "http://s.test/LogOut.asp", false, false},
    // '?' takes exactly one character.
    {"a?c", "abc", false, true},
    {"a?c", "ac", false, false},
    {"a?", "a", false, false},
    {"10.0.0.?", "10.0.0.7", false, true},
    {"10.0.0.?", "10.0.0.17", false, false},
    // Sets hold single characters; '-' is one of them, not a range.
    {"[abc]x", "bx", false, true},
    {"[a-c]x", "bx", false, false},
    {"[a-c]x", "-x", false, true},
    {"[ABC]x", "bX", true, true},
    {"[abc]", "", false, false},
    {"[a\\]]", "]", false, true},
    {"*[xy]z", "xz", false, true},  // the empty run stays where the text stands
    {"*[xy]z", "XZ", true, true},
    {"*[xy]", "zx", false, false},
    // A star never meets a star or '?'.
    {"**", "", false, false},
    {"a**b", "ab", false, false},
    {"*?", "x", false, false},
    // Backslash escapes.
    {"a\\*b", "a*b", false, true},
    {"a\\*b", "axb", false, false},
    {"*\\.com", ".com", false, true},
    {"*\\.com", ".com", true, true},
    {"a\\", "a\\", false, true},  // a lone backslash at the end stands for itself
    // URL patterns.
    {"http://*.example.test/*", "http://www.example.test/path/page.html", false, true},
    {"http://*.example.test/*", "http://www.example.test.evil/x", false, false},
    {"*.zip", "http://f.test/a.zip", false, true},
    {"*.zip", "http://f.test/a.zip?x", false, false},
    {"*.dll*", "http://f.test/x.DLL?y", true, true},
};

TEST(WildcardMatch, Table) {
    for (const Case& c : kCases)
        EXPECT_EQ(WildcardMatch(c.pattern, c.text, c.ignoreCase), c.match)
            << "pattern " << c.pattern << " text " << c.text << " ignoreCase " << c.ignoreCase;
}

TEST(WildcardMatch, LongRunsAfterAStar) {
    std::string run(5000, 'r');
    EXPECT_TRUE(WildcardMatch("*" + run, "xx" + run, false));
    EXPECT_FALSE(WildcardMatch("*" + run + "s", "xx" + run, false));
}

}  // namespace
