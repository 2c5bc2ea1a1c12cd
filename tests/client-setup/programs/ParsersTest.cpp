// The readers and rewriters of the programs' files, as tables, hostile texts included: INI sections,
// profiles.ini and installs.ini, prefs.js, lftp's rc, the proxy text and gsettings' value texts.
#include <gtest/gtest.h>

#include "client-setup/core/DesktopProxy.h"
#include "client-setup/core/FirefoxProfiles.h"
#include "client-setup/core/GVariantText.h"
#include "client-setup/core/IniText.h"
#include "client-setup/core/LftpRc.h"
#include "client-setup/core/PrefsJs.h"
#include "client-setup/core/ProxyText.h"

namespace {

using namespace std::string_literals;

// Feeds literal texts to the parsers and compares what comes back with exact expected values,
// mostly through tables of cases whose `what` names the failing one. Readers are checked for what
// they pick and what they pass over. The prefs.js and lftp rewriters are also run on their own
// output: a second rewrite must change nothing, and a restore must give back the starting bytes.
// The PrefsJs tests share kEngine as input and EngineLines as the lines it must produce, so these
// two have to change together.
TEST(IniText, SectionsInOrderWithTheirPairs) {
    // The `s` suffix keeps the NUL inside z's value; a plain literal would end there. `[B` has no
    // closing bracket, so it opens no section, while `[ B ]` is trimmed to B and `[]` is a section
    // with an empty name. That makes three.
    auto sections =
        ini_text::Sections("stray=1\n[A]\r\n x = \"q\" \n[B\nnot a pair\n[ B ]\ny=\n[]\nz=\0w\n"s);
    // Stops the test on a wrong count, since the lines below index up to sections[2].
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].name, "A");
    // Asked as X and written as x: keys are matched without regard to case, and the spaces and
    // quotes around the value are gone.
    EXPECT_EQ(ini_text::ValueOf(sections[0], "X"), "q");
    EXPECT_EQ(sections[1].name, "B");
    EXPECT_EQ(ini_text::ValueOf(sections[1], "y"), "");
    EXPECT_EQ(sections[2].name, "");
    EXPECT_EQ(ini_text::ValueOf(sections[2], "z"), "\0w"s);
    // A pair before the first header belongs to no section, so it must not turn up in A.
    EXPECT_FALSE(ini_text::ValueOf(sections[0], "stray"));
    // A huge line is one value, read whole.
    std::string huge = "[S]\nk=" + std::string(1 << 20, 'v');
    EXPECT_EQ(ini_text::Find(huge, "s", "K")->size(), size_t(1) << 20);
}

// One pair of texts and the result expected from it. `listed` counts the profiles List accepts,
// which can be fewer than the sections in the text.
struct ProfileCase {
    const char* what;
    std::string profilesIni;
    const char* installsIni;
    const char* chosen;  // the folder, nullptr for none
    size_t listed;
};

TEST(FirefoxProfiles, TheInstallsDefaultThenDefaultOneThenTheFirst) {
    // bb.b stands first and also carries Default=1, so aa.a can only be chosen when an install
    // section names it.
    const char* two =
        "[Profile1]\nName=b\nIsRelative=1\nPath=bb.b\nDefault=1\n\n[Profile0]\nName=a\nIsRelative=1\nPath=aa."
        "a\n"
        "[General]\nVersion=2\n";
    // An install default counts only if it matches a listed profile: zz.z does not, so the search
    // goes on to [Y] and aa.a. A missing IsRelative means relative, which is why Path=x gives /p/x
    // and Path=/abs is dropped. A relative path with `..` or an empty component is dropped too,
    // and so is one holding a NUL.
    const ProfileCase cases[] = {
        {"installs.ini names one", two, "[4F96D1932A9F858E]\nDefault=aa.a\nLocked=1\n", "/p/aa.a", 2},
        {"installs.ini names none listed", two, "[X]\nDefault=zz.z\n[Y]\nDefault=aa.a\n", "/p/aa.a", 2},
        {"Default=1", two, "", "/p/bb.b", 2},
        {"profiles.ini's own install section",
         "[InstallAB]\nDefault=aa.a\n[Profile0]\nPath=bb.b\n[Profile1]\nPath=aa.a\n", "", "/p/aa.a", 2},
        {"the first", "[Profile0]\nPath=x\n[Profile1]\nPath=y\n", "", "/p/x", 2},
        {"absolute path", "[Profile0]\nIsRelative=0\nPath=/elsewhere/q\n", "", "/elsewhere/q", 1},
        {"climbing out, empty, relative given as absolute",
         "[Profile0]\nPath=../../etc\n[Profile1]\nPath=\n"
         "[Profile2]\nIsRelative=0\nPath=rel\n[Profile3]\nPath=/abs\n[Profile4]\nPath=a//b\n",
         "", nullptr, 0},
        {"no profile sections", "[General]\nStartWithLastProfile=1\n", "[X]\nDefault=x\n", nullptr, 0},
        {"broken quoting and NUL", "[Profile0]\nPath=\"q\n[Profile1]\nPath=a\0b\n"s, "", "/p/\"q", 1},
    };
    for (const ProfileCase& c : cases) {
        const std::string& profilesIni = c.profilesIni;
        auto profiles = firefox_profiles::List(profilesIni, "/p");
        EXPECT_EQ(profiles.size(), c.listed) << c.what;
        // Choose returns an optional index into the list it was given, not a folder, so the list
        // and the index have to be used together.
        auto chosen = firefox_profiles::Choose(profiles, profilesIni, c.installsIni);
        // A null `chosen` expects no choice at all; the loop moves on before the index would be
        // dereferenced.
        if (!c.chosen) {
            EXPECT_FALSE(chosen) << c.what;
            continue;
        }
        ASSERT_TRUE(chosen) << c.what;
        EXPECT_EQ(profiles[*chosen].folder, c.chosen) << c.what;
    }
}

// The values stand in the order of the preferences in EngineLines: host and port for http, ssl and
// ftp, then the type, then the socks host and port. Ports and type are texts here but are written
// to the file without quotes.
const std::array<std::string, prefs_js::kPrefCount> kEngine = {
    "10.0.0.1", "80", "10.0.0.1", "80", "10.0.0.1", "80", "1", "10.0.0.1", "1080"};

// The order matters as well as the content: preferences that are absent from a file are appended
// in this sequence.
std::string EngineLines() {
    return "user_pref(\"network.proxy.http\", \"10.0.0.1\");\n"
           "user_pref(\"network.proxy.http_port\", 80);\n"
           "user_pref(\"network.proxy.ssl\", \"10.0.0.1\");\n"
           "user_pref(\"network.proxy.ssl_port\", 80);\n"
           "user_pref(\"network.proxy.ftp\", \"10.0.0.1\");\n"
           "user_pref(\"network.proxy.ftp_port\", 80);\n"
           "user_pref(\"network.proxy.type\", 1);\n"
           "user_pref(\"network.proxy.socks\", \"10.0.0.1\");\n"
           "user_pref(\"network.proxy.socks_port\", 1080);\n";
}

// The engine's lines but those of `skipped` preferences.
std::string EngineLinesWithout(std::initializer_list<const char*> skipped) {
    // Goes through the lines one at a time and matches the name together with its closing quote,
    // so skipping "http" leaves "http_port" in place.
    std::string lines = EngineLines(), kept;
    for (size_t at = 0; at < lines.size();) {
        // Relies on EngineLines ending each line with a line feed. Without one, npos + 1 would
        // wrap to 0 and the loop would start again from the top.
        size_t end = lines.find('\n', at) + 1;
        std::string line = lines.substr(at, end - at);
        bool skip = false;
        for (const char* name : skipped)
            skip = skip || line.find(std::string("\"network.proxy.") + name + "\"") != std::string::npos;
        if (!skip) kept += line;
        at = end;
    }
    return kept;
}

struct RewriteCase {
    const char* what;
    std::string before;
    std::string after;
};

// Rewrite changes only the value between the comma and the closing bracket, so spacing, trailing
// comments and line ends survive. Preferences not found are added at the end.
TEST(PrefsJs, RewritesTheValuesWhereTheyStandAndAppendsTheOthers) {
    std::string header = "// Mozilla User Preferences\r\n\r\n/* a comment */\r\n";
    // In the in-place case type goes from 5 to 1 and 'old' becomes a double-quoted host, then the
    // remaining seven of the nine lines follow. The line with the unclosed quote is not taken for
    // http, so it stays as it is and a whole http line is appended.
    const RewriteCase cases[] = {
        {"empty", "", EngineLines()},
        {"other lines kept, CRLF kept", header + "user_pref(\"browser.x\", true);\r\n",
         header + "user_pref(\"browser.x\", true);\r\n" + EngineLines()},
        {"no final line break", "user_pref(\"a\", 1);", "user_pref(\"a\", 1);\n" + EngineLines()},
        {"values replaced in place, tails kept",
         "user_pref(\"network.proxy.type\", 5); // mine\r\nuser_pref( \"network.proxy.http\" ,'old') ;\n",
         "user_pref(\"network.proxy.type\", 1); // mine\r\nuser_pref( \"network.proxy.http\" ,\"10.0.0.1\") "
         ";\n" +
             EngineLinesWithout({"http", "type"})},
        {"a longer name is another preference", "user_pref(\"network.proxy.http_portx\", 3);\n",
         "user_pref(\"network.proxy.http_portx\", 3);\n" + EngineLines()},
        {"broken quoting is passed over", "user_pref(\"network.proxy.http\", \"unclosed);\n",
         "user_pref(\"network.proxy.http\", \"unclosed);\n" + EngineLines()},
        {"NUL kept", "user_pref(\"x\", \"\0\");\n"s, "user_pref(\"x\", \"\0\");\n"s + EngineLines()},
    };
    for (const RewriteCase& c : cases) {
        std::string after = prefs_js::Rewrite(c.before, kEngine);
        EXPECT_EQ(after, c.after) << c.what;
        // Twice changes nothing more.
        EXPECT_EQ(prefs_js::Rewrite(after, kEngine), after) << c.what;
    }
}

TEST(PrefsJs, ReadsTheLastValueOfTheRightKind) {
    // One `s` suffix covers the whole run of adjacent literals before the +, so the NUL in the
    // socks value is kept. The last line is a megabyte of text that is no preference.
    std::string text =
        "user_pref(\"network.proxy.http\", \"first\");\n"
        "user_pref(\"network.proxy.http\", \"a\\\"b\\u0041\\x42\");\n"
        "user_pref(\"network.proxy.http_port\", \"8080\");\n"
        "user_pref(\"network.proxy.ssl_port\", 3128);\n"
        "user_pref(\"network.proxy.ftp\", 21);\n"
        "user_pref(\"network.proxy.type\", 99999999999);\n"
        "user_pref(\"network.proxy.socks\", \"s\0k\");\n"s
        "garbage user_pref(\"network.proxy.socks_port\", 1);\n" +
        std::string(1 << 20, 'x') + "\n";
    prefs_js::Values values = prefs_js::Read(text);
    EXPECT_EQ(values[prefs_js::kHttp], "a\"bAB");
    EXPECT_FALSE(values[prefs_js::kHttpPort]);  // a text where a number belongs
    EXPECT_EQ(values[prefs_js::kSslPort], "3128");
    // The reverse mismatch: a number where a host text belongs is no value either.
    EXPECT_FALSE(values[prefs_js::kFtp]);
    EXPECT_FALSE(values[prefs_js::kType]);  // beyond any port or type
    EXPECT_EQ(values[prefs_js::kSocks], "s\0k"s);
    // The call must begin its line; behind other text it is not read as a preference.
    EXPECT_FALSE(values[prefs_js::kSocksPort]);
}

TEST(PrefsJs, AHostileHostStaysOneString) {
    auto values = kEngine;
    // This host tries to close its string, add a preference of its own and break the line, with a
    // backslash just before the line feed.
    values[prefs_js::kHttp] = "x\"); user_pref(\"evil\", \"1\\\n";
    std::string after = prefs_js::Rewrite("", values);
    // Reading back the same bytes shows that Read undoes the escaping Rewrite applied.
    EXPECT_EQ(prefs_js::Read(after)[prefs_js::kHttp], values[prefs_js::kHttp]);
    EXPECT_EQ(after.find("user_pref(\"evil\""), std::string::npos);
    // One line feed per preference means that the one inside the host was written as an escape.
    EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), prefs_js::kPrefCount);
}

struct LftpCase {
    const char* what;
    std::string before;
    std::string after;
};

// Apply puts our line in place of the last general proxy line, or at the end if there is none.
// What it returns besides the text is what Restore needs to undo it.
TEST(LftpRc, TheProxyLineRewrittenAndRestoredByteForByte) {
    std::string ours = lftp_rc::Line("192.168.0.1");
    // Only the general setting counts: `set ftp:proxy/host.x` and `ftp:proxy-auth-type` are left
    // alone, while `set -a ftp:proxy` is matched. The replaced line loses its CR in the new text,
    // and Restore has to bring it back from `earlier`. Where our line was there from the start,
    // Restore must leave it.
    const LftpCase cases[] = {
        {"empty", "", ours + "\n"},
        {"no final line break", "set a b", "set a b\n" + ours + "\n"},
        {"the last of two replaced, CR kept",
         "set ftp:proxy ftp://one:21\r\nset ftp:proxy/host.x ftp://c\nset -a ftp:proxy ftp://two\r\nbookmark "
         "x\n",
         "set ftp:proxy ftp://one:21\r\nset ftp:proxy/host.x ftp://c\n" + ours + "\nbookmark x\n"},
        {"a comment and another setting left", "# set ftp:proxy x\nset ftp:proxy-auth-type joined\n",
         "# set ftp:proxy x\nset ftp:proxy-auth-type joined\n" + ours + "\n"},
        {"NUL and a huge line", "set x \0y\n"s + std::string(100000, 'z'),
         "set x \0y\n"s + std::string(100000, 'z') + "\n" + ours + "\n"},
        {"already ours", ours + "\n", ours + "\n"},
    };
    for (const LftpCase& c : cases) {
        lftp_rc::Change change = lftp_rc::Apply(c.before, ours);
        EXPECT_EQ(change.text, c.after) << c.what;
        EXPECT_EQ(lftp_rc::Current(change.text), ours) << c.what;
        // `addedBreak` tells Restore whether the line feed before our line came from Apply. For
        // "set a b" it did, so the restored text ends without one again.
        EXPECT_EQ(lftp_rc::Restore(change.text, ours, change.earlier, change.addedBreak), c.before) << c.what;
    }
    // Lines added after ours stay; the line feed added before it then stays too.
    lftp_rc::Change change = lftp_rc::Apply("set a b", ours);
    EXPECT_EQ(lftp_rc::Restore(change.text + "set c d\n", ours, change.earlier, change.addedBreak),
              "set a b\nset c d\n");
}

TEST(ProxyText, TheDesktopsProxyTextAsTheBrowsersKeepIt) {
    // gopher is a part SetProxyPart is never asked about, so it must come through unchanged.
    std::string text = "gopher=10.1.1.1:8080;socks=10.1.1.1:8080";
    for (const char* marker : {"http=", "https=", "ftp="})
        proxy_text::SetProxyPart(text, marker, "192.168.0.1", 80);
    proxy_text::SetProxyPart(text, "socks=", "192.168.0.1", 1080);
    // The existing socks part is replaced where it stands, and the three new parts go in before
    // it.
    EXPECT_EQ(text,
              "gopher=10.1.1.1:8080;http=192.168.0.1:80;https=192.168.0.1:80;ftp=192.168.0.1:80;socks=192."
              "168.0.1:1080");
    // Here https is the missing one in the middle: it must land between http and ftp, not at the
    // end.
    text = "http=a:8080;ftp=b:21";
    for (const char* marker : {"http=", "https=", "ftp="})
        proxy_text::SetProxyPart(text, marker, "10.0.0.1", 80);
    proxy_text::SetProxyPart(text, "socks=", "10.0.0.1", 1080);
    EXPECT_EQ(text, "http=10.0.0.1:80;https=10.0.0.1:80;ftp=10.0.0.1:80;socks=10.0.0.1:1080");

    // With true, corp:3128 answers for http= although it carries no marker. With false, below, a
    // part needs its own marker, so ftp= finds nothing in the same text.
    auto whole = proxy_text::TakePart("corp:3128;https=s:443", "http=", true);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->host, "corp");
    EXPECT_EQ(whole->port, 3128);
    EXPECT_EQ(proxy_text::TakePart("corp:3128;https=s:443", "https=", false)->port, 443);
    EXPECT_FALSE(proxy_text::TakePart("corp:3128", "ftp=", false));
    // A port out of range gives 0 but the part is still returned, so callers have to check the
    // port themselves.
    EXPECT_EQ(proxy_text::TakePart("http=h:99999999", "http=", false)->port, 0);

    // A semicolon separates parts in the proxy text and a colon starts the port, so a host holding
    // either would be read back as something else.
    for (const char* bad : {"", "a b", "a;b", "a\nb", "-x", "a\"b", "h:1", "$(x)"})
        EXPECT_FALSE(proxy_text::IsPlainHost(bad)) << bad;
    for (const char* good : {"localhost", "192.168.0.1", "my-host.example", "x_y"})
        EXPECT_TRUE(proxy_text::IsPlainHost(good)) << good;
}

TEST(DesktopProxyText, GnomesListingAndTheEnvironmentFile) {
    desktop_proxy::Settings same = desktop_proxy::ParseGnomeListing(
        "org.gnome.system.proxy autoconfig-url 'http://wpad/x.pac'\n"
        "org.gnome.system.proxy ignore-hosts ['localhost', 'it''s']\n"
        "org.gnome.system.proxy mode 'manual'\n"
        "org.gnome.system.proxy use-same-proxy true\n"
        "org.gnome.system.proxy.ftp host ''\n"
        "org.gnome.system.proxy.ftp port 0\n"
        "org.gnome.system.proxy.http host 'corp'\n"
        "org.gnome.system.proxy.http port 3128\n"
        "org.gnome.system.proxy.https host 'sec'\n"
        "org.gnome.system.proxy.https port 443\n"
        "broken\n");
    EXPECT_EQ(same.mode, "manual");
    // The http proxy is written bare, https keeps its marker, and ftp is left out because its host
    // is empty. The line "broken" is passed over.
    EXPECT_EQ(same.proxyText, "corp:3128;https=sec:443");
    EXPECT_EQ(same.autoConfigUrl, "http://wpad/x.pac");
    EXPECT_TRUE(same.noProxy.empty());  // not an array gsettings prints
    desktop_proxy::Settings none = desktop_proxy::ParseGnomeListing("");
    EXPECT_EQ(none.mode, "none");
    EXPECT_EQ(none.proxyText, "");

    EXPECT_EQ(desktop_proxy::EnvironmentFileText("gopher=x:1;http=e:80;https=e:80;ftp=e:80;socks=e:1080",
                                                 {"localhost", "127.0.0.0/8", "::1", "e"}),
              "# Brackenfold's proxy for this session's programs; its uninstall removes the file.\n"
              "http_proxy=http://e:80/\nHTTP_PROXY=http://e:80/\n"
              "https_proxy=http://e:80/\nHTTPS_PROXY=http://e:80/\n"
              "ftp_proxy=http://e:80/\nFTP_PROXY=http://e:80/\n"
              "no_proxy=localhost,127.0.0.0/8,::1,e\nNO_PROXY=localhost,127.0.0.0/8,::1,e\n");
    EXPECT_EQ(desktop_proxy::EnvironmentFileText("", {}), "");
    // User name and password are dropped from the URL; a URL without a port, as in the next check,
    // gets 80.
    EXPECT_EQ(desktop_proxy::ProxyFromUrl("http://u:p@corp:8080/"), "corp:8080");
    EXPECT_EQ(desktop_proxy::ProxyFromUrl("corp"), "corp:80");
    EXPECT_EQ(desktop_proxy::ProxyFromUrl(""), "");
}

TEST(GVariantText, StringsAndArraysBothWays) {
    EXPECT_EQ(gvariant_text::ParseString("'a\\'b'"), "a'b");
    EXPECT_EQ(gvariant_text::ParseString("\"it's\""), "it's");
    // The last text is a quote and a backslash with nothing after it to escape. Text left over
    // after a closed string is refused as well.
    for (const char* bad : {"", "'", "'a' x", "a", "'\\"})
        EXPECT_FALSE(gvariant_text::ParseString(bad)) << bad;
    // An empty array written with its type is a valid, empty list, which differs from the missing
    // result the malformed texts below give.
    EXPECT_EQ(gvariant_text::ParseStrings("@as []"), std::vector<std::string>());
    EXPECT_EQ(gvariant_text::ParseStrings("['a', \"b,c\"]"), (std::vector<std::string>{"a", "b,c"}));
    for (const char* bad : {"[", "['a'", "['a' 'b']", "['a',]", "[] x"})
        EXPECT_FALSE(gvariant_text::ParseStrings(bad)) << bad;
    // Values with a quote, a backslash and nothing at all must survive quoting and parsing.
    std::vector<std::string> odd = {"it's", "back\\slash", ""};
    EXPECT_EQ(gvariant_text::ParseStrings(gvariant_text::QuoteStrings(odd)), odd);
}

}  // namespace
