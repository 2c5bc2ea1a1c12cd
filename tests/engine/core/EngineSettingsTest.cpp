/*
 * Runs the engine's settings against a registry kept under a temporary root and compares three
 * views of a value: what is stored, the copy in memory and the answer to a request by name. A test
 * puts values in the registry first, then loads sections, since loading is what fills the copies
 * and calls the section hooks. Later tests cover setters whose writes succeed or fail, with the
 * callbacks that follow them. The last two cover rewriting the user's browser proxy entries so
 * that they point at the engine, and splitting a proxy text into host and port.
 */
#include "engine/core/EngineSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/BrowserProxySetup.h"
#include "shared/records/PasswordScrambler.h"
#include "tests/platform/TempRoot.h"

namespace {

// Joins the two parts as they are, adding no separator of its own.
std::string Key(std::string_view section) {
    return std::string(CEngineSettings::kRoot) + std::string(section);
}

// Reads the registry directly, past the settings object, so a check sees what was really stored
// and not the copy in memory. A missing value comes back as nullopt, which equals no number.
std::optional<uint32_t> Dword(std::string_view section, const char* name) {
    return registry::GetDword(Hive::Users, Key(section), name);
}

std::optional<std::string> Text(std::string_view section, const char* name) {
    return registry::GetString(Hive::Users, Key(section), name);
}

// Member order matters: the cache folder's path is built from `temp`, and the settings are built
// from that path. Destruction runs the other way, so the settings are gone before the temporary
// root is.
struct Fixture {
    TempRoot temp;
    std::string cacheFolder = temp.Path() + "/Brackenfold/HTTP Cache/";
    CEngineSettings settings{cacheFolder};

    // Hooks that should see this first load must be set before the call. Tests that need a single
    // section call its Load themselves.
    void LoadAll() {
        settings.Load<LoginSettings>();
        settings.Load<SetupSettings>();
        settings.Load<HttpCacheSettings>();
        settings.Load<PrefetchSettings>();
        settings.Load<DialOnDemandSettings>();
        settings.Load<UserSettings>();
    }
};

}  // namespace

// Nothing is put in the registry beforehand, so whatever the checks find there was written by the
// settings themselves.
TEST(EngineSettings, LoadingWritesEveryDefaultBack) {
    Fixture f;
    f.LoadAll();
    struct Value {
        const char* section;
        const char* name;
        uint32_t value;
    } numbers[] = {
        {"User", "ForceLogin", 0},
        {"User", "IdleAutoLogoutTime", 300000},
        {"HTTP Prefetch", "OkayToPrefetchAfter", 5000},
        {"HTTP Prefetch", "PrecacheDepth", 1},
        {"HTTP Prefetch", "FilterIgnoreCase", 1},
        {"HTTP Prefetch", "MaxThreads", 2},
        {"HTTP Prefetch", "MaxSocketsPerThread", 2},
        {"HTTP Prefetch", "LoadTextOnly", 0},
        {"HttpCache", "AlwaysCheckIgnoreCase", 1},
        {"HttpCache", "MemorySize", 50},
        {"HttpCache", "DiskSize", 50},
        {"HttpCache", "Compare", 2},
        {"HttpCache", "StoreIndexAfter", 300},
        {"HttpCache", "CompMinutes", 1200},
        {"DialOnDemand", "AutoDial", 0},
        {"DialOnDemand", "DialTries", 3},
        {"DialOnDemand", "IdleDisconnect", 300},
        {"DialOnDemand", "DialSchedulerOnly", 0},
        {"HTTP\\Setup", "Port", 80},
        {"HTTP\\Setup", "AllowRemoteConfig", 0},
        {"HTTP\\Setup", "DisplaySplash", 1},
        {"HTTP\\Setup", "WarnOnExit", 1},
        {"HTTP\\Setup", "AskPasswordAtShutDown", 1},
        {"HTTP\\Setup", "ForceIeProxy", 0},
        {"HTTP\\Setup", "ShowSystemTrayIcon", 1},
        {"HTTP\\Setup", "SpindrelMenuIntegration", 0},
        {"HTTP\\Setup", "UseHttpTimeout", 1},
        {"HTTP\\Setup", "HttpTimeout", 180000},
    };
    for (const Value& v : numbers)
        EXPECT_EQ(Dword(v.section, v.name), v.value) << v.section << " " << v.name;
    struct Words {
        const char* section;
        const char* name;
    } texts[] = {
        {"DialOnDemand", "Name"},
        {"DialOnDemand", "UserID"},
        {"DialOnDemand", "Password"},
        {"DialOnDemand", "Domain"},
        {"DialOnDemand", "CallbackNumber"},
        {"Login", "UserID"},
        {"Login", "Password"},
        {"HTTP\\Setup", "SysAdminLine1"},
        {"HTTP\\Setup", "SysAdminLine2"},
        {"HTTP\\Setup", "SysAdminLine3"},
        {"HTTP\\Setup", "AcceptIP"},
    };
    // A missing value would be nullopt and fail against "", so this proves that the empty text
    // itself was stored.
    for (const Words& w : texts)
        EXPECT_EQ(Text(w.section, w.name), "") << w.section << " " << w.name;
    EXPECT_EQ(Text("HttpCache", "Folder"), f.cacheFolder);
    // Loading has to leave the folder itself on disk, not just its path in the registry.
    EXPECT_TRUE(std::filesystem::is_directory(f.cacheFolder));

    // The port and the AutoSetup switch are asked for through their own methods, and the number
    // answered must also be the one stored: 913, and 1 for true.
    EXPECT_EQ(f.settings.ConfigPort(), 913);
    EXPECT_EQ(Dword("Trevallo\\Setup", "Port"), 913u);
    EXPECT_TRUE(f.settings.AutoSetup("AutoSetupDHCP"));
    EXPECT_EQ(Dword("Settings", "AutoSetupDHCP"), 1u);
}

TEST(EngineSettings, LoadingKeepsStoredValuesAndTellsTheSectionsHook) {
    Fixture f;
    // Differs from the default of 1, so the load has a change to tell the hook about.
    registry::SetDword(Hive::Users, Key("HTTP\\Setup"), "ShowSystemTrayIcon", 2);
    registry::SetString(Hive::Users, Key("HTTP\\Setup"), "AcceptIP", "192.168.0.1");
    // The password is scrambled in the registry and plain in memory. The key used here must match
    // the one the login section unscrambles with, or the comparison with "pw" below fails.
    registry::SetString(Hive::Users, Key("Login"), "Password", ScramblePassword("HarborlightPines", "pw"));
    std::vector<std::pair<int32_t, int32_t>> trayChanges;
    // Set before the load, as the hook gets the section as it was before and as it is after.
    f.settings.OnLoaded<SetupSettings>([&](const SetupSettings& before, const SetupSettings& after) {
        trayChanges.emplace_back(before.showSystemTrayIcon, after.showSystemTrayIcon);
    });
    f.LoadAll();
    EXPECT_EQ(f.settings.Get<SetupSettings>().acceptIp, "192.168.0.1");
    EXPECT_EQ(f.settings.Get<LoginSettings>().password, "pw");
    // LoadAll loads six sections, yet the hook runs once, for the section it was set on.
    ASSERT_EQ(trayChanges.size(), 1u);
    // The first number is the default that the copy held before loading, the second the stored
    // value.
    EXPECT_EQ(trayChanges[0], std::make_pair(1, 2));

    // The in-memory copy is the default when a value disappears.
    registry::DeleteValue(Hive::Users, Key("HTTP\\Setup"), "ShowSystemTrayIcon");
    // The copy holds 2 from the earlier load, so 2 is written back, not the built-in default of 1.
    f.settings.Load<SetupSettings>();
    EXPECT_EQ(Dword("HTTP\\Setup", "ShowSystemTrayIcon"), 2u);
}

TEST(EngineSettings, SettingsByName) {
    Fixture f;
    f.LoadAll();
    std::vector<std::string> followUps;
    // "User" is left out on purpose of the check at the end: sets in that section succeed without
    // adding to the list. `section` is captured by value because the loop variable is gone when
    // the follow-up runs.
    for (const char* section : {"HTTP Prefetch", "HttpCache", "HTTP\\Setup"})
        f.settings.SetFollowUp(section, [&, section](std::string_view request) {
            followUps.push_back(std::string(section) + ": " + std::string(request));
        });
    struct Case {
        const char* section;
        const char* set;  // null: only read
        const char* get;
        const char* answer;
    } cases[] = {
        {"HTTP\\Setup", "Port 13128", "1Port", "3128"},
        {"HTTP\\Setup", "AcceptIP 210.0.0.7", "2AcceptIP", "10.0.0.7"},
        {"HTTP\\Setup", "SysAdminLine1 2Call Bob on 123", "2SysAdminLine1", "Call Bob on 123"},
        {"HttpCache", "DiskSize 1-5", "1DiskSize", "-5"},
        {"HttpCache", "MemorySize 1abc", "1MemorySize", "0"},
        {"HTTP Prefetch", "MaxThreads 17", "1MaxThreads", "7"},
        {"User", "Odd here", "2Odd", "ere"},  // any type but '1' stores the text
        {"Login", nullptr, "1NeverSet", "0"},
        {"Login", nullptr, "2NeverSetText", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.get);
        if (c.set) {
            EXPECT_TRUE(f.settings.SetByName(c.section, c.set));
        }
        EXPECT_EQ(f.settings.GetByName(c.section, c.get), c.answer);
    }
    // A read by name writes what it answered; a request without a blank sets nothing.
    EXPECT_EQ(Dword("Login", "NeverSet"), 0u);
    EXPECT_EQ(Text("Login", "NeverSetText"), "");
    // Without a blank there is no value to take, so the call returns false and the stored 0 stays.
    EXPECT_FALSE(f.settings.SetByName("User", "ForceLogin"));
    EXPECT_EQ(Dword("User", "ForceLogin"), 0u);

    // The copies followed the sets; names are exact.
    EXPECT_EQ(f.settings.Get<SetupSettings>().port, 3128);
    EXPECT_EQ(f.settings.Get<SetupSettings>().acceptIp, "10.0.0.7");
    EXPECT_EQ(f.settings.Get<HttpCacheSettings>().diskSize, -5);
    EXPECT_EQ(f.settings.Get<PrefetchSettings>().maxThreads, 7);
    // The set succeeds under the name as given, but no field of the copy has that spelling, so
    // maxThreads stays 7 and not 9.
    EXPECT_TRUE(f.settings.SetByName("HTTP Prefetch", "maxthreads 19"));
    EXPECT_EQ(f.settings.Get<PrefetchSettings>().maxThreads, 7);
    // Type 1, value 1: the second digit is the setting.
    EXPECT_TRUE(f.settings.SetByName("User", "ForceLogin 11"));
    EXPECT_EQ(f.settings.Get<UserSettings>().forceLogin, 1);

    // Follow-ups get the request unchanged, type character included, in the order of the sets. The
    // misspelt name is there too, as its write succeeded; reads add nothing.
    EXPECT_EQ(followUps, (std::vector<std::string>{
                             "HTTP\\Setup: Port 13128",
                             "HTTP\\Setup: AcceptIP 210.0.0.7",
                             "HTTP\\Setup: SysAdminLine1 2Call Bob on 123",
                             "HttpCache: DiskSize 1-5",
                             "HttpCache: MemorySize 1abc",
                             "HTTP Prefetch: MaxThreads 17",
                             "HTTP Prefetch: maxthreads 19",
                         }));
}

// A second or third line that isn't empty brings its own break before it, and an empty one brings
// nothing. So "a", "", "c" gives one break, and a lone second line still starts with one.
TEST(EngineSettings, AdministratorText) {
    Fixture f;
    struct Case {
        const char* lines[3];
        const char* text;
    } cases[] = {
        {{"", "", ""}, ""},         {{"a", "", ""}, "a"},     {{"a", "b", "c"}, "a<br>b<br>c"},
        {{"a", "", "c"}, "a<br>c"}, {{"", "b", ""}, "<br>b"},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 3; ++i)
            registry::SetString(Hive::Users, Key("HTTP\\Setup"), "SysAdminLine" + std::to_string(i + 1),
                                c.lines[i]);
        // The lines were written straight to the registry, so the copy that the text is made from
        // must be loaded again for each case.
        f.settings.Load<SetupSettings>();
        EXPECT_EQ(f.settings.GetSysAdminText(), c.text);
    }
}

// A registry that stores nothing (its folder cannot be made): each write is reported once with
// the section and the name, and the copies, the follow-up and the dial hook keep what was stored.
TEST(EngineSettings, WritesNotStoredAreReportedAndChangeNothing) {
    Fixture f;
    f.LoadAll();
    // Type 1, value 15. This and the dial name are stored while writes still work, and are what
    // must survive the failures below.
    ASSERT_TRUE(f.settings.SetByName("HTTP Prefetch", "MaxThreads 115"));
    f.settings.SetDialName("ISP");
    std::vector<std::string> reports, followUps;
    // The callbacks are set after the successful writes, so anything they collect comes from the
    // failing ones.
    f.settings.OnWriteFailed([&](const std::string& text) { reports.push_back(text); });
    f.settings.SetFollowUp("HTTP Prefetch",
                           [&](std::string_view request) { followUps.emplace_back(request); });
    int handed = 0;
    f.settings.OnDialEntryChanged([&](const DialOnDemandSettings&) { ++handed; });
    // A plain file where a folder would be needed: no directory can be made below it, whatever the
    // user's rights, so every write fails from here on.
    std::ofstream(f.temp.Path() + "/file").close();
    setenv("QUOBREL_ROOT", (f.temp.Path() + "/file/below").c_str(), 1);

    EXPECT_FALSE(f.settings.SetByName("HTTP Prefetch", "MaxThreads 17"));
    EXPECT_FALSE(f.settings.SetByName("HTTP\\Setup", "SysAdminLine1 0never"));
    // This setter returns nothing, so its failure shows in the report, the unchanged copy and the
    // hook that isn't called.
    f.settings.SetDialName("other");
    EXPECT_EQ(f.settings.Get<PrefetchSettings>().maxThreads, 15);
    EXPECT_EQ(f.settings.Get<DialOnDemandSettings>().name, "ISP");
    EXPECT_TRUE(followUps.empty());
    EXPECT_EQ(handed, 0);
    // Asserted, not just expected, because the loop below indexes three reports. They come in the
    // order of the failed writes.
    ASSERT_EQ(reports.size(), 3u);
    const char* names[] = {"HTTP Prefetch\\MaxThreads", "HTTP\\Setup\\SysAdminLine1", "DialOnDemand\\Name"};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_TRUE(
            reports[i].starts_with("Could not store the setting \"" + std::string(names[i]) + "\": "));
        EXPECT_NE(reports[i].find("/file/below"), std::string::npos);  // the reason names the place
    }
}

TEST(EngineSettings, DialEntrySettersStoreAndHandTheEntryOn) {
    Fixture f;
    f.LoadAll();
    std::vector<DialOnDemandSettings> handed;
    // Copies each entry it is handed, so the list shows the state after each setter.
    f.settings.OnDialEntryChanged([&](const DialOnDemandSettings& entry) { handed.push_back(entry); });
    f.settings.SetDialName("ISP");
    f.settings.SetDialUserId("me");
    f.settings.SetDialPassword("secret");
    f.settings.SetDialDomain("dom");
    f.settings.SetDialCallbackNumber("555");
    EXPECT_EQ(Text("DialOnDemand", "Name"), "ISP");
    // Scrambled in the registry with another key than the login password; the hook and the copy
    // get it plain.
    EXPECT_EQ(Text("DialOnDemand", "Password"), ScramblePassword("MaplecrestOtters", "secret"));
    EXPECT_EQ(Text("DialOnDemand", "CallbackNumber"), "555");
    // One call for each of the five setters. Each hands on the whole entry, so the last one holds
    // what the earlier setters stored as well.
    ASSERT_EQ(handed.size(), 5u);
    EXPECT_EQ(handed.back().name, "ISP");
    EXPECT_EQ(handed.back().password, "secret");
    EXPECT_EQ(handed.back().domain, "dom");
    EXPECT_EQ(f.settings.Get<DialOnDemandSettings>().userId, "me");
}

namespace {

constexpr const char* kIe = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr const char* kConnections =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

// Four bytes, lowest first: 8080 is 0x1F90 and becomes 90 1F 00 00. The cast keeps the low byte of
// each shift.
std::string Le(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

// Builds a connection's binary value: four 4-byte numbers, the last being the length of the proxy
// text, then the text and whatever follows it. With "up:3128" that is 16 + 7 + 4 = 27 bytes.
// `rest` lets a case show that the bytes after the text survive when the text changes length.
std::string Connection(uint32_t counter, uint32_t flags, const std::string& text,
                       const std::string& rest = "REST") {
    return Le(0x46) + Le(counter) + Le(flags) + Le(static_cast<uint32_t>(text.size())) + text + rest;
}

}  // namespace

// Entries for other protocols are kept and the engine's are put at the end. A single enabled proxy
// is first spelt out for ftp, gopher and socks, so these go on using it. One connection that
// doesn't point at the engine gets all readable ones rewritten, even one that already does: its
// counter goes from 1 to 2, while the same entry stays as it is when nothing else needs a change.
// "short" can't hold the four numbers and is left alone.
TEST(EngineSettings, BrowserProxySetUp) {
    struct Case {
        const char* name;
        int32_t forceIeProxy;
        const char* proxyServer;  // null: missing
        int32_t proxyEnable;      // -1: missing
        int32_t syncMode;         // -1: missing
        std::vector<std::string> connections;
        bool changes;
        std::string proxyAfter;
        std::vector<std::string> connectionsAfter;
    } cases[] = {
        {"enforcement off", 0, "up:1", 0, 3, {}, false, "up:1", {}},
        {"nothing set", 1, nullptr, -1, -1, {}, true, "http=localhost:8080;https=localhost:8080", {}},
        {"already the engine",
         1,
         "http=localhost:8080;https=localhost:8080",
         1,
         3,
         {},
         false,
         "http=localhost:8080;https=localhost:8080",
         {}},
        {"already the engine, any case", 1, "LocalHost:8080", 1, 3, {}, false, "LocalHost:8080", {}},
        {"the engine, but disabled",
         1,
         "127.0.0.1:8080",
         0,
         3,
         {},
         true,
         "127.0.0.1:8080;http=localhost:8080;https=localhost:8080",
         {}},
        {"the engine, but not synchronised",
         1,
         "http=localhost:8080",
         1,
         0,
         {},
         true,
         "http=localhost:8080;https=localhost:8080",
         {}},
        {"http entry in the middle",
         1,
         "ftp=f:21;http=up:3128;socks=s:1080",
         1,
         3,
         {},
         true,
         "ftp=f:21;socks=s:1080;http=localhost:8080;https=localhost:8080",
         {}},
        {"single enabled proxy",
         1,
         "up:3128",
         1,
         3,
         {},
         true,
         "ftp=up:3128;gopher=up:3128;socks=up:3128;http=localhost:8080;https=localhost:8080",
         {}},
        {"connection not pointing",
         1,
         "http=localhost:8080;https=localhost:8080",
         1,
         3,
         {Connection(7, 1, "up:3128"), Connection(1, 3, "localhost:8080"), "short"},
         true,
         "http=localhost:8080;https=localhost:8080",
         {Connection(8, 3, "http=localhost:8080;https=localhost:8080"),
          Connection(2, 3, "http=localhost:8080;https=localhost:8080"), "short"}},
        {"connections pointing",
         1,
         "http=localhost:8080;https=localhost:8080",
         1,
         3,
         {Connection(1, 3, "localhost:8080", ""), "short"},
         false,
         "http=localhost:8080;https=localhost:8080",
         {Connection(1, 3, "localhost:8080", ""), "short"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // The engine's own port, which is where the 8080 in the expected texts comes from.
        registry::SetDword(Hive::Users, Key("HTTP\\Setup"), "Port", 8080);
        registry::SetDword(Hive::Users, Key("HTTP\\Setup"), "ForceIeProxy", c.forceIeProxy);
        f.settings.Load<SetupSettings>();
        // A null or -1 leaves the value out of the registry altogether, which is a different case
        // from an empty text or 0.
        if (c.proxyServer) registry::SetString(Hive::CurrentUser, kIe, "ProxyServer", c.proxyServer);
        if (c.proxyEnable >= 0) registry::SetDword(Hive::CurrentUser, kIe, "ProxyEnable", c.proxyEnable);
        if (c.syncMode >= 0) registry::SetDword(Hive::CurrentUser, kIe, "SyncMode", c.syncMode);
        for (size_t i = 0; i < c.connections.size(); ++i)
            registry::SetValue(Hive::CurrentUser, kConnections, "Conn" + std::to_string(i), RegType::Binary,
                               c.connections[i]);

        // The result tells whether anything had to be rewritten, not whether the proxy now points
        // at the engine: it is false both with enforcement off and with everything already in
        // place.
        EXPECT_EQ(f.settings.UpdateBrowserProxySettings(), c.changes);
        EXPECT_EQ(registry::GetString(Hive::CurrentUser, kIe, "ProxyServer").value_or("<missing>"),
                  c.proxyAfter);
        // Without a change these two may be missing or hold other numbers, as in the case with
        // enforcement off, so they are checked only after a rewrite.
        if (c.changes) {
            EXPECT_EQ(registry::GetDword(Hive::CurrentUser, kIe, "ProxyEnable"), 1u);
            EXPECT_EQ(registry::GetDword(Hive::CurrentUser, kIe, "SyncMode"), 3u);
        }
        std::vector<RegValue> after = registry::EnumValues(Hive::CurrentUser, kConnections);
        // Must stop the test on a mismatch, since the loop indexes both lists. It also relies on
        // the values being listed in the order Conn0, Conn1, Conn2.
        ASSERT_EQ(after.size(), c.connectionsAfter.size());
        for (size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i].type, RegType::Binary);
            EXPECT_TRUE(after[i].data == c.connectionsAfter[i]) << i;
        }
        // Once pointed at the engine, a second run leaves everything alone.
        if (c.forceIeProxy) {
            // A rewrite raises the connections' counters, so a run that never settled would change
            // them each time.
            EXPECT_FALSE(f.settings.UpdateBrowserProxySettings());
        }
    }
}

// The "http=" entry wins wherever it stands and ends at the semicolon. Without one the whole text
// is split at the colon, so "https=c" becomes the host. The port stops at the first character that
// is no digit, 80 for "80x1", and is 0 when there is none.
TEST(EngineSettings, ProxyTextParsing) {
    struct Case {
        const char* text;
        const char* host;
        int32_t port;
    } cases[] = {
        {"", "", 0},
        {"proxy", "proxy", 0},
        {"proxy:8080", "proxy", 8080},
        {"proxy:80x1", "proxy", 80},
        {"ftp=a:21;http=b:3128", "b", 3128},
        {"http=b:3128;https=c:443", "b", 3128},
        {"https=c:443", "https=c", 443},  // no "http=" in it: the whole text
    };
    for (const Case& c : cases) {
        HttpProxyAddress a = ParseHttpProxy(c.text);
        EXPECT_EQ(a.host, c.host) << c.text;
        EXPECT_EQ(a.port, c.port) << c.text;
    }
}
