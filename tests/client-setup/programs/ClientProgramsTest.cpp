// Each program's change and restore in a temporary home: GNOME's proxy through the real gsettings on
// its keyfile backend and the environment file, a Firefox profile's prefs.js (with another process
// holding its lock), lftp's rc, the desktop's launchers, and the engine's upstream proxy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "client-setup/core/ClientPrograms.h"
#include "client-setup/core/DesktopProxy.h"
#include "client-setup/core/EngineKeys.h"
#include "client-setup/core/SetupStrings.h"
#include "client-setup/core/ToolRun.h"
#include "platform/Registry.h"
#include "tests/client-setup/flow/SetupFakes.h"

namespace {

namespace fs = std::filesystem;

// Drives the change and restore of the programs through their real files and tools, and compares
// the result with what was there before. The path is the same in most groups: settings are loaded
// into a CBrowserSetupState, a new server is put in, a Configure function writes it and saves the
// earlier values, and a Restore function brings them back without being given that state. The
// saved copy must therefore survive a second run, which several tests repeat on purpose. Tests
// that need a tool, a schema or root are skipped where it is missing. The last test covers the
// earlier proxy's way into the engine's keys.
mode_t ModeOf(const std::string& path) {
    // Zeroed, so a missing file gives mode 0 and fails the comparison instead of yielding chance
    // bits.
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

class ClientProgramsTest : public ::testing::Test {
  protected:
    // The keyfile backend keeps gsettings away from the running user's dconf database. The tools
    // started later inherit the variable.
    void SetUp() override { setenv("GSETTINGS_BACKEND", "keyfile", 1); }
    bool Asked(const char* text) const {
        return std::find(prompts.texts.begin(), prompts.texts.end(), text) != prompts.texts.end();
    }
    bool AskedStarting(const std::string& start) const {
        // rfind with position 0 can match at the start alone, which makes it a prefix test. It
        // serves questions whose later lines hold more than the test wants to fix.
        return std::any_of(prompts.texts.begin(), prompts.texts.end(),
                           [&](const std::string& text) { return text.rfind(start, 0) == 0; });
    }

    SetupTree tree;
    CBrowserSetupState state;
    RecordingPrompts prompts;
};

// --- Firefox

const std::string kPrefs =
    "// Mozilla User Preferences\n\n"
    "user_pref(\"browser.startup.page\", 3);\n"
    "user_pref(\"network.proxy.http\", \"corp\");\n"
    "user_pref(\"network.proxy.http_port\", 3128);\n"
    "user_pref(\"network.proxy.type\", 1);";

class FirefoxTest : public ClientProgramsTest {
  protected:
    void SetUp() override {
        // The base's SetUp is not run by itself once overridden, and without it the backend would
        // not be switched.
        ClientProgramsTest::SetUp();
        folder = tree.places.configHome + "/mozilla/firefox";
        fs::create_directories(folder + "/ab.default");
        fs::create_directories(folder + "/cd.other");
        // The default profile is listed second, so taking the first section would give cd.other.
        Spit(folder + "/profiles.ini",
             "[Profile1]\nName=other\nIsRelative=1\nPath=cd.other\n\n"
             "[Profile0]\nName=default\nIsRelative=1\nPath=ab.default\nDefault=1\n\n[General]\nVersion=2\n");
        prefs = folder + "/ab.default/prefs.js";
        // The text ends without a newline, which a restore must reproduce as well.
        Spit(prefs, kPrefs);
        ::chmod(prefs.c_str(), 0600);
        state.nsNewHost = "192.168.0.1";
        state.nsNewPort = 8080;
    }
    std::string folder, prefs;
};

TEST_F(FirefoxTest, RewrittenOnceSavedAndRestoredByteForByte) {
    // Loading comes first: it finds prefs.js and fills nsPrefsPath, which ConfigureFirefox works
    // on.
    LoadCurrentSettings(state, tree.places);
    EXPECT_EQ(state.nsPrefsPath, prefs);
    EXPECT_EQ(state.nsOldHost, "corp");
    EXPECT_EQ(state.nsOldPort, 3128);
    EXPECT_EQ(state.nsProxyType, 1);
    // -1 means the file has no such line, as opposed to a port of 0.
    EXPECT_EQ(state.nsSslPort, -1);
    ASSERT_TRUE(ConfigureFirefox(state, tree.places, prompts));
    std::string rewritten = Slurp(prefs);
    EXPECT_NE(rewritten.find("user_pref(\"network.proxy.http\", \"192.168.0.1\");\n"), std::string::npos);
    // The SOCKS port is 1080 whatever the HTTP port is, here 8080.
    EXPECT_NE(rewritten.find("user_pref(\"network.proxy.socks_port\", 1080);\n"), std::string::npos);
    EXPECT_EQ(Slurp(prefs + ".BFOriginal"), kPrefs);
    EXPECT_EQ(ModeOf(prefs), 0600u);
    // The copy holds the same private settings, so it must not be readable by more users than the
    // original.
    EXPECT_EQ(ModeOf(prefs + ".BFOriginal"), 0600u);
    EXPECT_TRUE(AskedStarting("Using Firefox configuration settings from\n\"" + prefs));
    // RestoreFirefox gets no CBrowserSetupState, so the path of the changed file is kept in the
    // registry, where it outlives the run.
    EXPECT_EQ(engine_keys::GetText("Netscape", "OrigFile"), prefs);

    // A second run keeps the first original.
    state.nsNewHost = "10.0.0.9";
    // By now prefs.js names 192.168.0.1. Saving it again would replace the user's own "corp"
    // settings with the program's.
    ASSERT_TRUE(ConfigureFirefox(state, tree.places, prompts));
    EXPECT_EQ(Slurp(prefs + ".BFOriginal"), kPrefs);
    EXPECT_FALSE(fs::exists(prefs + ".Temp"));

    RestoreFirefox(tree.places, prompts);
    EXPECT_EQ(Slurp(prefs), kPrefs);
    EXPECT_FALSE(fs::exists(prefs + ".BFOriginal"));
    // The file as it stood before the restore is kept under another name, so changes made in the
    // meantime are not lost.
    EXPECT_NE(Slurp(prefs + ".PriorToBFUninstall").find("10.0.0.9"), std::string::npos);
    EXPECT_TRUE(AskedStarting("Your Firefox settings found in\n\"" + prefs));
    // Nothing to restore from: prefs.js stays.
    Spit(prefs, "changed");
    // The first restore used up the saved copy, so a second one has nothing to put back and must
    // not touch newer content.
    RestoreFirefox(tree.places, prompts);
    EXPECT_EQ(Slurp(prefs), "changed");
}

TEST_F(FirefoxTest, ALockHeldByAnotherProcessLeavesTheProfileAlone) {
    Spit(folder + "/ab.default/.parentlock", "");
    int ready[2], done[2];
    // ready carries the child's report to the parent, and done tells the child when it may exit.
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    // fcntl locks belong to a process and do not conflict within it, so a lock taken by the test
    // itself would go unnoticed.
    pid_t child = ::fork();
    if (child == 0) {
        // As Firefox holds it while it runs.
        int fd = ::open((folder + "/ab.default/.parentlock").c_str(), O_WRONLY);
        // Zero start and length mean the whole file.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        // F_SETLK returns at once, so a failed lock is reported as 'n' and the test fails instead
        // of hanging.
        char byte = ::fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(done[0], &byte, 1);
        ::_exit(0);
    }
    char byte = 0;
    // Blocks until the child holds the lock; without this the profile could be changed before the
    // lock is there.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    LoadCurrentSettings(state, tree.places);
    EXPECT_FALSE(ConfigureFirefox(state, tree.places, prompts));
    // The refusal comes before the first write: neither prefs.js nor a saved copy has changed.
    EXPECT_EQ(Slurp(prefs), kPrefs);
    EXPECT_FALSE(fs::exists(prefs + ".BFOriginal"));
    EXPECT_TRUE(AskedStarting("Firefox is running with the profile in\n\"" + folder + "/ab.default\""));

    (void)!::write(done[1], "x", 1);
    ::waitpid(child, nullptr, 0);
    // Closed after waitpid, when the child's exit has already released the lock.
    for (int fd : {ready[0], ready[1], done[0], done[1]})
        ::close(fd);
    // The lock gone (the "lock" link a crashed Firefox leaves says nothing), the profile is changed.
    fs::create_symlink("127.0.0.1:+1234", folder + "/ab.default/lock");
    EXPECT_TRUE(ConfigureFirefox(state, tree.places, prompts));
}

TEST_F(FirefoxTest, AProfileWithoutPrefsIsLeftAlone) {
    fs::remove(prefs);
    // The default named in installs.ini outranks Default=1 in profiles.ini, which points to
    // ab.default.
    Spit(folder + "/installs.ini", "[4F96D1932A9F858E]\nDefault=cd.other\n");
    Spit(folder + "/cd.other/prefs.js", kPrefs);
    LoadCurrentSettings(state, tree.places);
    EXPECT_EQ(state.nsPrefsPath, folder + "/cd.other/prefs.js");  // the install's default
    fs::remove(folder + "/installs.ini");
    // A new state, so the path found by the first load cannot be taken for a result of the second.
    CBrowserSetupState fresh;
    LoadCurrentSettings(fresh, tree.places);
    // ab.default is the default again but has no prefs.js. The search does not move on to
    // cd.other, although that one has the file.
    EXPECT_EQ(fresh.nsPrefsPath, "");
    EXPECT_FALSE(ConfigureFirefox(fresh, tree.places, prompts));
    EXPECT_FALSE(fs::exists(prefs));
    RestoreFirefox(tree.places, prompts);
    EXPECT_FALSE(fs::exists(prefs));
    // With no profile to change, neither function tells the user anything.
    EXPECT_TRUE(prompts.texts.empty());
}

TEST_F(FirefoxTest, TheLegacyFolderWinsWhileItExists) {
    std::string legacy = tree.places.home + "/.mozilla/firefox";
    fs::create_directories(legacy + "/x.y");
    // A section without IsRelative still has its Path taken relative to the folder. The empty
    // prefs.js is enough for the profile to count.
    Spit(legacy + "/profiles.ini", "[Profile0]\nPath=x.y\n");
    Spit(legacy + "/x.y/prefs.js", "");
    LoadCurrentSettings(state, tree.places);
    EXPECT_EQ(state.nsPrefsPath, legacy + "/x.y/prefs.js");
    EXPECT_FALSE(state.nsMoreProfiles);
}

TEST_F(FirefoxTest, HostileFilesAreChangedOnlyWhereTheyHoldProxyLines) {
    using namespace std::string_literals;
    // The s suffix keeps the zero bytes; a plain literal would end at the first. The cases are a
    // zero byte inside a value followed by one very long line, lines that are not well formed, and
    // bytes that are not UTF-8 with odd line ends.
    const std::string prefsCases[] = {
        "user_pref(\"network.proxy.http\", \"a\0b\");\n\0\0\n"s + std::string(1 << 20, 'x'),
        "user_pref(\"network.proxy.http\", \"unclosed);\nuser_pref(\"network.proxy.type\", 1 2);\n",
        "\xff\xfe garbage \r\r\n((((",
    };
    for (const std::string& before : prefsCases) {
        Spit(prefs, before);
        // A copy per case keeps the new host and port but drops what the case before had loaded.
        CBrowserSetupState run = state;
        LoadCurrentSettings(run, tree.places);
        ASSERT_TRUE(ConfigureFirefox(run, tree.places, prompts));
        std::string after = Slurp(prefs);
        EXPECT_EQ(after.find("\"network.proxy.http\", \"a"), std::string::npos);
        // Even where no proxy line existed, as in the third case, the new one is added.
        EXPECT_NE(after.find("user_pref(\"network.proxy.http\", \"192.168.0.1\");"), std::string::npos);
        // The restore also removes the saved copy. If it stayed, the next case would keep this
        // case's text as its original.
        RestoreFirefox(tree.places, prompts);
        EXPECT_EQ(Slurp(prefs), before);
    }
    // A profiles.ini of garbage, or naming a folder outside its own, finds nothing.
    for (const std::string& profilesIni :
         {"\0\0[Profile0\nPath=ab.default"s, "[Profile0]\nPath=../../x/ab.default\n"s,
          std::string(1 << 20, '[')}) {
        Spit(folder + "/profiles.ini", profilesIni);
        // Starts empty, so an empty path after loading means that this file led nowhere.
        CBrowserSetupState run;
        LoadCurrentSettings(run, tree.places);
        EXPECT_EQ(run.nsPrefsPath, "");
    }
}

TEST_F(FirefoxTest, NeverWritesUnderAnotherUsersHome) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the home to another user";
    // Loaded while the home still belongs to root, so nsPrefsPath is set and the refusal below
    // comes from the owner, not from a missing profile.
    LoadCurrentSettings(state, tree.places);
    ASSERT_EQ(::chown(tree.places.home.c_str(), 65534, 65534), 0);
    // ConfigureDesktopProxy gets a valid server, so a missing environment file cannot be put down
    // to a missing address.
    state.ieNewHost = state.serverAddress = "192.168.0.1";
    EXPECT_FALSE(ConfigureFirefox(state, tree.places, prompts));
    ConfigureDesktopProxy(state, tree.places);
    EXPECT_EQ(Slurp(prefs), kPrefs);
    EXPECT_FALSE(fs::exists(prefs + ".BFOriginal"));
    EXPECT_FALSE(fs::exists(desktop_proxy::EnvironmentFilePath(tree.places)));
    ::chown(tree.places.home.c_str(), 0, 0);
}

TEST_F(ClientProgramsTest, TheEnvironmentFileReachesTheSession) {
    const std::string generator =
        "/usr/lib/systemd/user-environment-generators/30-systemd-environment-d-generator";
    if (!fs::exists(generator)) GTEST_SKIP() << "systemd's environment-d generator is not installed";
    state.ieNewHost = state.serverAddress = "192.168.0.1";
    state.ieNewPort = 8080;
    ConfigureDesktopProxy(state, tree.places);
    // The generator prints the variables a session would receive, so the file is judged by
    // systemd's own reading of it. A run that fails gives empty text, and the searches below then
    // fail.
    std::string environment = tool_run::Run(tree.places, generator, {}).value_or("");
    // Programs differ in whether they read the lower-case or the upper-case names, so both are
    // looked for. The engine's own address is among the exceptions, so its pages are fetched
    // directly.
    for (const char* line :
         {"http_proxy=http://192.168.0.1:8080/\n", "HTTPS_PROXY=http://192.168.0.1:8080/\n",
          "ftp_proxy=http://192.168.0.1:8080/\n", "no_proxy=localhost,127.0.0.0/8,::1,192.168.0.1\n",
          "NO_PROXY=localhost,127.0.0.0/8,::1,192.168.0.1\n"})
        EXPECT_NE(environment.find(line), std::string::npos) << line << environment;
    RestoreDesktopProxy(tree.places);
    EXPECT_EQ(tool_run::Run(tree.places, generator, {}).value_or("").find("192.168.0.1"), std::string::npos);
}

// --- The desktop's proxy

class DesktopProxyTest : public ClientProgramsTest {
  protected:
    void SetUp() override {
        ClientProgramsTest::SetUp();
        // A skip in SetUp also keeps the test's body from running.
        if (!tool_run::IsInstalled("gsettings") || !desktop_proxy::HasGnomeSchema(tree.places))
            GTEST_SKIP() << "gsettings and GNOME's proxy schema are not installed (scripts/install-deps)";
    }
    void Gset(const std::string& schema, const std::string& key, const std::string& value) {
        // The value is GVariant text, so a string carries its own quotes, as in "'manual'". A
        // failed assertion leaves this helper but not the test that called it.
        ASSERT_TRUE(tool_run::Run(tree.places, "gsettings", {"set", schema, key, value})) << key;
    }
    std::string Listing() {
        // Lists the child schemas for http, https, ftp and socks as well, so one comparison before
        // and after covers the whole proxy setting.
        return tool_run::Run(tree.places, "gsettings", {"list-recursively", "org.gnome.system.proxy"})
            .value_or("none");
    }
    std::string Get(const std::string& schema, const std::string& key) {
        std::string value = tool_run::Run(tree.places, "gsettings", {"get", schema, key}).value_or("");
        // Cuts the newline gsettings prints but keeps the quotes, so expected strings are written
        // with them.
        return value.substr(0, value.find('\n'));
    }
    void Configure(const std::string& engine) {
        // A new state per call stands for a separate run of the program, which has to find out
        // from the registry what was already saved.
        CBrowserSetupState run;
        LoadCurrentSettings(run, tree.places);
        run.ieNewHost = run.serverAddress = engine;
        run.ieNewPort = 8080;
        ConfigureDesktopProxy(run, tree.places);
    }
};

TEST_F(DesktopProxyTest, SetToTheEngineSavedOnceAndRestored) {
    Gset("org.gnome.system.proxy", "mode", "'manual'");
    Gset("org.gnome.system.proxy", "use-same-proxy", "false");
    Gset("org.gnome.system.proxy.http", "host", "'corp'");
    Gset("org.gnome.system.proxy.http", "port", "3128");
    Gset("org.gnome.system.proxy", "ignore-hosts", "['intranet', 'it\\'s']");
    Gset("org.gnome.system.proxy", "autoconfig-url", "'http://wpad/p.pac'");
    std::string before = Listing();

    LoadCurrentSettings(state, tree.places);
    EXPECT_EQ(state.ieProxyEnable, 1);
    EXPECT_EQ(state.ieOldHost, "corp");
    EXPECT_EQ(state.ieOldPort, 3128);
    EXPECT_FALSE(state.ieSingleProxy);
    // With use-same-proxy off, the text is split by protocol, and just http has a host here.
    // Loading alone has stored it, before a setting is changed.
    EXPECT_EQ(engine_keys::GetText("IE", "ProxyServer"), "http=corp:3128");
    EXPECT_EQ(engine_keys::GetText("IE", "Mode"), "manual");
    EXPECT_EQ(engine_keys::GetInt("IE", "Saved", 0), 1);

    Configure("192.168.0.1");
    EXPECT_EQ(Get("org.gnome.system.proxy", "mode"), "'manual'");
    for (const char* protocol : {"http", "https", "ftp"}) {
        EXPECT_EQ(Get(std::string("org.gnome.system.proxy.") + protocol, "host"), "'192.168.0.1'");
        EXPECT_EQ(Get(std::string("org.gnome.system.proxy.") + protocol, "port"), "8080");
    }
    EXPECT_EQ(Get("org.gnome.system.proxy.socks", "port"), "1080");
    // The user's own exceptions are replaced, not extended, so they have to come back from the
    // saved values.
    EXPECT_EQ(Get("org.gnome.system.proxy", "ignore-hosts"),
              "['localhost', '127.0.0.0/8', '::1', '192.168.0.1']");
    EXPECT_EQ(Slurp(desktop_proxy::EnvironmentFilePath(tree.places)),
              desktop_proxy::EnvironmentFileText(
                  "http=192.168.0.1:8080;https=192.168.0.1:8080;ftp=192.168.0.1:8080",
                  {"localhost", "127.0.0.0/8", "::1", "192.168.0.1"}));
    EXPECT_NE(Slurp(desktop_proxy::EnvironmentFilePath(tree.places))
                  .find("NO_PROXY=localhost,127.0.0.0/8,::1,192.168.0.1\n"),
              std::string::npos);

    // A second run for another engine saves nothing over the first values.
    Configure("192.168.0.2");
    EXPECT_EQ(engine_keys::GetText("IE", "ProxyServer"), "http=corp:3128");

    RestoreDesktopProxy(tree.places);
    // The whole listing is compared, so the escaped quote in "it's" and the autoconfig address
    // must survive the round trip too.
    EXPECT_EQ(Listing(), before);
    EXPECT_FALSE(fs::exists(desktop_proxy::EnvironmentFilePath(tree.places)));
}

TEST_F(DesktopProxyTest, NoProxyBeforeIsNoProxyAfter) {
    std::string before = Listing();
    Configure("192.168.0.1");
    EXPECT_EQ(engine_keys::GetText("IE", "ProxyServer"), "");
    // The mend: an empty saved proxy no longer lets the second run save the engine's.
    Configure("192.168.0.1");
    EXPECT_EQ(engine_keys::GetText("IE", "ProxyServer"), "");
    // The mode is saved apart from the proxy's text, so "there was none" is a value that can be
    // restored.
    EXPECT_EQ(engine_keys::GetText("IE", "Mode"), "none");
    RestoreDesktopProxy(tree.places);
    EXPECT_EQ(Listing(), before);
}

TEST_F(DesktopProxyTest, OneProxyForAllIsTheWholeText) {
    Gset("org.gnome.system.proxy", "mode", "'manual'");
    Gset("org.gnome.system.proxy", "use-same-proxy", "true");
    Gset("org.gnome.system.proxy.http", "host", "'corp'");
    Gset("org.gnome.system.proxy.http", "port", "3128");
    // SOCKS keeps a host of its own next to the shared proxy, so it is saved and restored
    // separately.
    Gset("org.gnome.system.proxy.socks", "host", "'sox'");
    Gset("org.gnome.system.proxy.socks", "port", "1081");
    std::string before = Listing();
    LoadCurrentSettings(state, tree.places);
    EXPECT_TRUE(state.ieSingleProxy);
    EXPECT_EQ(state.ieOldHost, "corp");
    EXPECT_EQ(state.ieSocksHost, "sox");
    EXPECT_EQ(state.ieSocksPort, 1081);
    state.ieNewHost = "192.168.0.1";
    ConfigureDesktopProxy(state, tree.places);
    // The change covers SOCKS too, although the earlier proxy for the rest was a single one.
    EXPECT_EQ(Get("org.gnome.system.proxy.socks", "host"), "'192.168.0.1'");
    RestoreDesktopProxy(tree.places);
    EXPECT_EQ(Listing(), before);
}

// --- lftp and the launchers

class OtherProgramsTest : public ClientProgramsTest {
  protected:
    void SetUp() override {
        ClientProgramsTest::SetUp();
        state.serverAddress = "192.168.0.1";
        // The launchers are looked for in this folder, so it has to exist before they are made.
        fs::create_directories(tree.places.home + "/Desktop");
    }
    std::string Launcher(const char* title) { return tree.places.home + "/Desktop/" + title + ".desktop"; }
};

TEST_F(OtherProgramsTest, LftpsRcRewrittenAndRestoredByteForByte) {
    if (!tool_run::IsInstalled("lftp")) GTEST_SKIP() << "lftp is not installed (scripts/install-deps)";
    std::string rc = tree.places.home + "/.lftprc";
    // Mixed line ends and no final newline: the rewrite may touch the proxy's line alone.
    const std::string before = "set ftp:passive-mode off\r\nset ftp:proxy ftp://old:2121\r\nset x y";
    Spit(rc, before);
    // The first answer is for lftp, and the other two decline the launchers.
    prompts.answers = {CSetupPrompts::kYes, CSetupPrompts::kNo, CSetupPrompts::kNo};
    ConfigureOtherPrograms(state, tree.places, prompts);
    // The new line ends in a bare newline, while the neighbours keep their \r\n or their missing
    // end.
    EXPECT_EQ(Slurp(rc), "set ftp:passive-mode off\r\nset ftp:proxy ftp://192.168.0.1:21\nset x y");
    EXPECT_EQ(prompts.texts.front(), setup_text::kConfigureLftp);
    // Another server later: the first earlier line stays the one restored.
    state.serverAddress = "192.168.0.2";
    prompts.answers = {CSetupPrompts::kYes};
    ConfigureOtherPrograms(state, tree.places, prompts);
    EXPECT_NE(Slurp(rc).find("ftp://192.168.0.2:21"), std::string::npos);
    // The same server again asks nothing.
    prompts.texts.clear();
    prompts.otherwise = CSetupPrompts::kNo;
    ConfigureOtherPrograms(state, tree.places, prompts);
    EXPECT_FALSE(Asked(setup_text::kConfigureLftp));

    RestoreOtherPrograms(tree.places);
    EXPECT_EQ(Slurp(rc), before);
    EXPECT_FALSE(registry::KeyExists(Hive::CurrentUser,
                                     "Software\\Quobrel Software\\Brackenfold\\Apps Saved Settings"));
    // The Server value outlives the restore, while the value beside it, Uninstall, reads as empty.
    EXPECT_EQ(registry::GetString(Hive::CurrentUser,
                                  "Software\\Quobrel Software\\Corvinet\\Options\\Brackenfold", "Server"),
              "192.168.0.2");
    EXPECT_EQ(registry::GetString(Hive::CurrentUser,
                                  "Software\\Quobrel Software\\Corvinet\\Options\\Brackenfold", "Uninstall"),
              "");
}

TEST_F(OtherProgramsTest, AnRcMadeForLftpGoesAgainAndNoKeepsItAlone) {
    if (!tool_run::IsInstalled("lftp")) GTEST_SKIP() << "lftp is not installed (scripts/install-deps)";
    std::string rc = tree.places.configHome + "/lftp/rc";
    // Nothing is queued, so the fake's default No applies.
    ConfigureOtherPrograms(state, tree.places, prompts);  // No
    EXPECT_FALSE(fs::exists(rc));
    prompts.answers = {CSetupPrompts::kYes};
    ConfigureOtherPrograms(state, tree.places, prompts);
    // Without a ~/.lftprc, the file is made in the configuration folder and holds just this line.
    EXPECT_EQ(Slurp(rc), "set ftp:proxy ftp://192.168.0.1:21\n");
    RestoreOtherPrograms(tree.places);
    // There was no file before, so the restore deletes it instead of leaving an empty one.
    EXPECT_FALSE(fs::exists(rc));
}

TEST_F(OtherProgramsTest, LaunchersOfTheEnginesPagesMadeOnceAndRemoved) {
    if (!tool_run::IsInstalled("xdg-user-dir")) GTEST_SKIP() << "xdg-user-dir is not installed";
    prompts.otherwise = CSetupPrompts::kYes;
    ConfigureOtherPrograms(state, tree.places, prompts);
    EXPECT_TRUE(Asked(setup_text::kCreateLoginShortcuts));
    EXPECT_TRUE(Asked(setup_text::kCreatePasswordShortcut));
    const std::pair<const char*, const char*> launchers[] = {
        {setup_text::kLoginTitle, "/login"},
        {setup_text::kLogoutTitle, "/logout"},
        {setup_text::kChangePasswordTitle, "/changepassword"}};
    for (const auto& [title, page] : launchers) {
        std::string text = Slurp(Launcher(title));
        // The address is the fixed name and not serverAddress, so the launchers do not depend on
        // which server was chosen.
        EXPECT_NE(text.find(std::string("Exec=xdg-open http://proxy.brackenfold.invalid") + page + "\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find(std::string("Name=") + title + "\n"), std::string::npos);
        // Desktops start a launcher found on the desktop only if it is executable.
        EXPECT_EQ(ModeOf(Launcher(title)), 0755u);
        if (tool_run::IsInstalled("desktop-file-validate")) {
            // Run gives an optional, so a validator that could not run differs from the empty text
            // and fails here too.
            EXPECT_EQ(tool_run::Run(tree.places, "desktop-file-validate", {Launcher(title)}), "") << title;
        }
    }
    // They exist: no second question.
    prompts.texts.clear();
    // The fake would still say Yes, so the missing questions come from the files being there and
    // not from a refusal.
    ConfigureOtherPrograms(state, tree.places, prompts);
    EXPECT_FALSE(Asked(setup_text::kCreateLoginShortcuts));
    EXPECT_FALSE(Asked(setup_text::kCreatePasswordShortcut));

    // Removal must go by the program's own titles and leave the user's launchers.
    Spit(tree.places.home + "/Desktop/Other.desktop", "kept");
    RemoveDesktopShortcuts(tree.places);
    for (const auto& [title, page] : launchers)
        EXPECT_FALSE(fs::exists(Launcher(title))) << title;
    EXPECT_TRUE(fs::exists(tree.places.home + "/Desktop/Other.desktop"));
}

TEST_F(OtherProgramsTest, NothingWithoutAServerOrWithAHostileOne) {
    prompts.otherwise = CSetupPrompts::kYes;
    state.serverAddress.clear();
    ConfigureOtherPrograms(state, tree.places, prompts);
    // Without an address, the launchers are not offered either.
    EXPECT_TRUE(prompts.texts.empty());
    // In an rc, a semicolon ends a command and "!" starts a shell command, so this text cannot
    // stand in a proxy line. lftp is neither asked about nor given a file.
    state.serverAddress = "x; !touch pwned";
    ConfigureOtherPrograms(state, tree.places, prompts);
    EXPECT_FALSE(Asked(setup_text::kConfigureLftp));
    EXPECT_FALSE(fs::exists(tree.places.configHome + "/lftp/rc"));
}

// --- The engine's upstream proxy

struct UpstreamCase {
    const char* what;
    int ieEnable;
    const char* ieOld;
    int ieOldPort;
    // Compared with Firefox's network.proxy.type, where 1 is a proxy set by hand.
    int nsType;
    const char* nsOld;
    int nsOldPort;
    CSetupPrompts::Answer answer;
    bool kept;             // false: OK cancelled
    // nullptr is a third case, used for the cancelled one: EnableProxy must not be written, not
    // even as 0.
    const char* upstream;  // "ProxyName" written, "" for EnableProxy 0
    int upstreamPort;
};

TEST_F(ClientProgramsTest, TheBrowsersEarlierProxyBecomesTheEnginesUpstream) {
    // localhost:80 is the engine's own address, since the new port is 80, and as upstream it would
    // make the engine call itself. localhost:3128 is another program and is kept. With both
    // proxies in use, Yes takes the desktop's, No takes Firefox's, and Cancel keeps Ok from going
    // on.
    const UpstreamCase cases[] = {
        {"the desktop's", 1, "corp", 3128, 0, "", 0, CSetupPrompts::kOk, true, "corp", 3128},
        {"the desktop's, turned off", 0, "corp", 3128, 0, "", 0, CSetupPrompts::kOk, true, "", 0},
        {"the engine itself", 1, "localhost", 80, 0, "", 0, CSetupPrompts::kOk, true, "", 0},
        {"localhost on another port", 1, "localhost", 3128, 0, "", 0, CSetupPrompts::kOk, true, "localhost",
         3128},
        {"Firefox's", 0, "", 0, 1, "fox", 8000, CSetupPrompts::kOk, true, "fox", 8000},
        {"both, the desktop's chosen", 1, "corp", 3128, 1, "fox", 8000, CSetupPrompts::kYes, true, "corp",
         3128},
        {"both, Firefox's chosen", 1, "corp", 3128, 1, "fox", 8000, CSetupPrompts::kNo, true, "fox", 8000},
        {"both, cancelled", 1, "corp", 3128, 1, "fox", 8000, CSetupPrompts::kCancel, false, nullptr, 0},
    };
    for (const UpstreamCase& c : cases) {
        // Without this, a case would find the values of the one before, and the check for an
        // unwritten EnableProxy would mean nothing.
        engine_keys::DeleteEngineKeys();
        CBrowserSetupState run;
        run.computerName = "server";
        run.ieNewPort = run.nsNewPort = 80;
        run.ieProxyEnable = c.ieEnable;
        run.ieOldHost = c.ieOld;
        run.ieOldPort = c.ieOldPort;
        run.nsProxyType = c.nsType;
        run.nsOldHost = c.nsOld;
        run.nsOldPort = c.nsOldPort;
        // Assigned and not appended, so an answer left over from a case without a question does
        // not reach the next one.
        prompts.answers = {c.answer};
        prompts.texts.clear();
        EXPECT_EQ(TakeUpstreamProxy(run, prompts), c.kept) << c.what;
        // One proxy alone is taken without asking; the question is for two in use at once.
        EXPECT_EQ(Asked(setup_text::kBothProxies), c.nsType && c.ieEnable) << c.what;
        if (!c.upstream) {
            EXPECT_EQ(engine_keys::GetInt("Proxy", "EnableProxy", -1), -1) << c.what;
            continue;
        }
        EXPECT_EQ(engine_keys::GetInt("Proxy", "EnableProxy", -1), *c.upstream ? 1 : 0) << c.what;
        if (!*c.upstream) continue;
        EXPECT_EQ(engine_keys::GetText("Proxy", "ProxyName"), c.upstream) << c.what;
        EXPECT_EQ(engine_keys::GetInt("Proxy", "ProxyPort", 0), c.upstreamPort) << c.what;
        // The secure port follows the HTTP port, while SOCKS gets 1080 in these cases.
        EXPECT_EQ(engine_keys::GetInt("Proxy", "SecureProxyPort", 0), c.upstreamPort) << c.what;
        EXPECT_EQ(engine_keys::GetInt("Proxy", "SOCKSProxyPort", 0), 1080) << c.what;
    }
}

}  // namespace
