#include "engine/ftpwire/FtpUrl.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(FtpUrlTest, EachPartIsSplitFirstAndDecodedOnce) {
    struct Case {
        const char* url;
        const char* user;
        const char* password;
        const char* host;
        int port;
        // Decoded, and "/" when the address ends after the host.
        const char* path;
        // A folder is a path that ends in a slash; nothing is asked of a server.
        bool folder;
    } cases[] = {
        {"ftp://h", "", "", "h", 21, "/", true},
        {"ftp://h/", "", "", "h", 21, "/", true},
        {"FTP://Host.Example:2121/pub/", "", "", "Host.Example", 2121, "/pub/", true},
        {"ftp://h:/a", "", "", "h", 21, "/a", false},
        {"ftp://u@h/a/b.txt", "u", "", "h", 21, "/a/b.txt", false},
        {"ftp://u:p:q@h/", "u", "p:q", "h", 21, "/", true},
        // The last '@' ends the user information; escaped ones stay in their part.
        {"ftp://a@b:c@d@h/", "a@b", "c@d", "h", 21, "/", true},
        {"ftp://me%40home:p%3Aw%2Fd%40@h/x", "me@home", "p:w/d@", "h", 21, "/x", false},
        // Decoded once: "%2541" is "%41", not "A"; a stray '%' stays.
        {"ftp://h/100%25%2541", "", "", "h", 21, "/100%%41", false},
        {"ftp://h/50%", "", "", "h", 21, "/50%", false},
        {"ftp://h/a%2Fb", "", "", "h", 21, "/a/b", false},
        {"ftp://h/with%20blank%3C%23.txt", "", "", "h", 21, "/with blank<#.txt", false},
        {"ftp://h/%C3%A9t%C3%A9/", "", "", "h", 21, "/\xC3\xA9t\xC3\xA9/", true},
        {"ftp://[::1]:2100/", "", "", "[::1]", 2100, "/", true},
        {"ftp://[::1]/", "", "", "[::1]", 21, "/", true},
    };
    for (const Case& c : cases) {
        std::optional<ftp::FtpUrl> url = ftp::ParseFtpUrl(c.url);
        ASSERT_TRUE(url) << c.url;
        EXPECT_EQ(url->user, c.user) << c.url;
        EXPECT_EQ(url->password, c.password) << c.url;
        // The host keeps its case and an IPv6 address keeps its brackets, although "FTP" in
        // capitals is accepted as the scheme.
        EXPECT_EQ(url->host, c.host) << c.url;
        EXPECT_EQ(url->port, c.port) << c.url;
        EXPECT_EQ(url->path, c.path) << c.url;
        EXPECT_EQ(url->IsFolder(), c.folder) << c.url;
    }
}

TEST(FtpUrlTest, UserAndPasswordAreKnownApartFromEmptyOnes) {
    std::optional<ftp::FtpUrl> none = ftp::ParseFtpUrl("ftp://h/");
    // The lone ':' and '@' give a user and a password that are both present but empty, which the
    // strings alone couldn't tell from absent ones.
    std::optional<ftp::FtpUrl> empty = ftp::ParseFtpUrl("ftp://:@h/");
    ASSERT_TRUE(none && empty);
    EXPECT_FALSE(none->hasUser || none->hasPassword);
    EXPECT_TRUE(empty->hasUser && empty->hasPassword);
}

// A decoded CR or LF would end the FTP command the part is put into and start another:
// "/a%0D%0ADELE%20b" would send a DELE of its own. Ports must be plain digits from 1 to 65535, and
// the host must not be empty.
TEST(FtpUrlTest, InjectionsBadPortsAndBadHostsAreRefused) {
    const char* refused[] = {
        "http://h/",
        "ftp:/h/",
        "ftp:///a",
        "ftp://h:0/",
        "ftp://h:65536/",
        "ftp://h:-1/",
        "ftp://h:21x/",
        "ftp://h:99999999999999999999/",
        "ftp://h/a%0D%0ADELE%20b",
        "ftp://h/a%0Ab",
        "ftp://h/a%00b",
        "ftp://u%0D%0APASS%20x@h/",
        "ftp://u:p%0A@h/",
        "ftp://h%0D%0AHost:x/",
        "ftp://h%20x/",
        "ftp://h<x/",
        "ftp://[::1/",
        "ftp://[zz]/",
        "ftp://@/",
    };
    for (const char* url : refused)
        EXPECT_FALSE(ftp::ParseFtpUrl(url)) << url;
}

TEST(FtpUrlTest, HrefsEncodeAllButThePlainCharacters) {
    EXPECT_EQ(ftp::PercentEncodePath("a b<#%\"'&.txt"), "a%20b%3C%23%25%22%27%26.txt");
    // Escaping works byte by byte with capital hex digits, so the two UTF-8 bytes of one letter
    // become two escapes. The slash stays, which lets a whole path be encoded in one call.
    EXPECT_EQ(ftp::PercentEncodePath("\xC3\xA9/x-y_z~"), "%C3%A9/x-y_z~");
    // What is encoded decodes back to the same name.
    std::string name = "odd %41 name?&=+\t\x7f\xff";
    // The literal "%41" in the name is the telling part: unless its '%' is written as "%25",
    // decoding would turn it into "A".
    EXPECT_EQ(ftp::PercentDecode(ftp::PercentEncodePath(name)), name);
}

}  // namespace
