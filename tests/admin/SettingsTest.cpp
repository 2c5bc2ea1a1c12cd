// The program's settings, server list, switches, version check, single instance and stop mutex.
#include <gtest/gtest.h>

#include <unistd.h>

#include <thread>

#include "admin/core/CommandLine.h"
#include "admin/core/ServerList.h"
#include "admin/core/TrevalloApp.h"
#include "admin/core/TrevalloSettings.h"
#include "admin/core/VersionText.h"
#include "platform/NamedMutex.h"
#include "platform/Registry.h"
#include "tests/admin/QtWait.h"
#include "tests/platform/TempRoot.h"
#include "ui/core/KillWatch.h"
#include "ui/core/RecentServers.h"
#include "ui/core/SingleInstance.h"

namespace {

// Exercises stored settings mostly by saving through one object and loading through a new one, and
// looks at the registry values in between. The server list is kept in order of choice, and its
// last entry is the one offered at the next login. Later tests cover command line switches,
// version comparison and recent servers, and the final two need running Qt events to see signals
// from another instance or a named mutex. A TempRoot comes first wherever something is stored, so
// each test starts empty.
constexpr const char* kServers = ".DEFAULT\\Software\\Quobrel Software\\Brackenfold Trevallo\\Servers";

// Starts from what is stored, so on a new root the default localhost stands before the given
// entries. Each Choose also saves.
CServerList ListOf(std::vector<CServerEntry> entries) {
    CServerList list = CServerList::Load();
    for (const CServerEntry& e : entries)
        list.Choose(e, true);
    return list;
}

// Oldest choice first; the last name is the one LastName() gives.
std::vector<std::string> Names(const CServerList& list) {
    std::vector<std::string> names;
    for (const CServerEntry& e : list.Entries())
        names.push_back(e.name);
    return names;
}

}  // namespace

TEST(ServerList, FirstStartOffersTheLocalEngine) {
    TempRoot root;
    CServerList list = CServerList::Load();
    ASSERT_EQ(list.Entries().size(), 1u);
    EXPECT_EQ(list.LastName(), "localhost");
    EXPECT_EQ(list.LastPort(), 913);
    EXPECT_EQ(list.LastUserId(), "");
}

TEST(ServerList, StoredWithScrambledPasswords) {
    TempRoot root;
    CServerList list = CServerList::Load();
    list.Choose({"engine.lan", 8913, "admin", "s3cret"}, true);
    // Two, because the default localhost is entry 0000 and the new server became 0001.
    EXPECT_EQ(registry::GetDword(Hive::Users, kServers, "Number of Servers"), 2u);
    EXPECT_EQ(registry::GetString(Hive::Users, kServers, "Server 0001"), "engine.lan");
    EXPECT_EQ(registry::GetDword(Hive::Users, kServers, "ServerPort 0001"), 8913u);
    EXPECT_EQ(registry::GetString(Hive::Users, kServers, "ServerUserID 0001"), "admin");
    // A missing value becomes empty and fails the size check below: six characters need 6 * 16 =
    // 96 digits.
    std::string stored = registry::GetString(Hive::Users, kServers, "ServerPassword 0001").value_or("");
    EXPECT_EQ(stored.size(), 6u * 16);  // 16 hex digits a character, never the plain text
    EXPECT_EQ(stored.find("s3cret"), std::string::npos);

    CServerList again = CServerList::Load();
    EXPECT_EQ(again.LastName(), "engine.lan");
    EXPECT_EQ(again.LastPort(), 8913);
    EXPECT_EQ(again.LastUserId(), "admin");
    EXPECT_EQ(again.LastPassword(), "s3cret");

    registry::SetString(Hive::Users, kServers, "Server 0000", "");  // an empty name is skipped
    // The stored count is still 2, so the empty entry has to be passed over without ending the
    // list.
    EXPECT_EQ(Names(CServerList::Load()), std::vector<std::string>{"engine.lan"});
}

TEST(ServerList, ChooseMovesOrAddsAndKeepsTen) {
    TempRoot root;
    CServerList list = ListOf({{"a", 913, "", ""}, {"b", 913, "", ""}});
    EXPECT_FALSE(list.Choose({"a", 914, "u", "p"}, false));  // again: moved to the end
    EXPECT_EQ(Names(list), (std::vector<std::string>{"localhost", "b", "a"}));
    EXPECT_EQ(list.LastPort(), 914);
    EXPECT_EQ(list.LastPassword(), "");                  // not remembered
    EXPECT_TRUE(list.Choose({"A", 913, "", ""}, true));  // another case is another server
    // Twelve more after the four present make 16, which is over the limit; the newest must survive
    // the cut.
    for (int i = 0; i < 12; ++i)
        list.Choose({"s" + std::to_string(i), 913, "", ""}, true);
    EXPECT_EQ(list.Entries().size(), CServerList::kMaxEntries);
    EXPECT_EQ(CServerList::Load().Entries().size(), CServerList::kMaxEntries);
    EXPECT_EQ(list.LastName(), "s11");
}

// Choose returns whether it added the server, and only then may a cancelled login take it out
// again. An older server stays, though it keeps its new place at the end.
TEST(ServerList, AnAbandonedLoginRemovesOnlyAnEntryItAdded) {
    TempRoot root;
    CServerList list = ListOf({{"old", 913, "", ""}, {"newest", 913, "", ""}});
    bool added = list.Choose({"old", 913, "", ""}, true);  // an existing server: moved, not added
    EXPECT_FALSE(added);
    if (added) list.ForgetAdded("old");
    EXPECT_EQ(Names(CServerList::Load()), (std::vector<std::string>{"localhost", "newest", "old"}));

    added = list.Choose({"fresh", 913, "", ""}, true);
    EXPECT_TRUE(added);
    if (added) list.ForgetAdded("fresh");
    EXPECT_EQ(Names(CServerList::Load()), (std::vector<std::string>{"localhost", "newest", "old"}));
}

TEST(ServerList, LocalHostSwitch) {
    TempRoot root;
    CServerList list = CServerList::Load();
    list.Choose({"first", 913, "", ""}, true);
    // The address counts as the local engine just as the name does, so the switch moves this entry
    // to the end together with its port, 1913.
    list.Choose({"127.0.0.1", 1913, "", ""}, true);
    list.Choose({"third", 913, "", ""}, true);
    registry::SetString(Hive::Users, kServers, "Server 0000", "");  // drop the default localhost
    CServerList local = CServerList::Load(true);
    EXPECT_EQ(Names(local), (std::vector<std::string>{"first", "third", "127.0.0.1"}));
    EXPECT_EQ(local.LastPort(), 1913);
    EXPECT_EQ(Names(CServerList::Load()), Names(local));  // saved at once

    // The second root gives the other half of the test an empty store, with the default localhost
    // in it again.
    TempRoot other;
    CServerList none = CServerList::Load();
    none.Choose({"remote", 913, "", ""}, true);
    // Without this the default entry would be found, and nothing would need appending.
    registry::SetString(Hive::Users, kServers, "Server 0000", "");
    EXPECT_EQ(Names(CServerList::Load(true)), (std::vector<std::string>{"remote", "localhost"}));
    EXPECT_EQ(Names(CServerList::Load()), std::vector<std::string>{"remote"});  // appended, not saved
}

// The line is compared as a whole, after dropping blanks at its ends and ignoring case. Two
// switches together therefore match neither.
TEST(CommandLine, WholeLineIsOneSwitch) {
    struct Case {
        const char* line;
        bool ipMasks, master, localHost;
    } cases[] = {
        {"-ipmasks", true, false, false},          {"  -IPMASKS \t", true, false, false},
        {"-master", false, true, false},           {"-localhost", false, false, true},
        {"-ipmasks -master", false, false, false}, {"", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CTrevalloSwitches s = CTrevalloSwitches::Parse(c.line);
        EXPECT_EQ(s.ipMasks, c.ipMasks);
        EXPECT_EQ(s.master, c.master);
        EXPECT_EQ(s.localHost, c.localHost);
    }
}

TEST(CommandLine, IpMasksSelectsTheIpRangesNode) {
    TempRoot root;
    CTrevalloSwitches::Parse("-ipmasks").Apply();
    // The fallbacks 1 and 5 differ from the expected 37 and 0, so a value that was never written
    // cannot pass.
    EXPECT_EQ(trevallo::Section("View").GetInt("LastSelected", 1), 37);
    EXPECT_EQ(trevallo::Section("View").GetInt("LastSelectedSub", 5), 0);
    // Master() is true through the switch or the stored setting; here the line is empty, so only
    // the setting can turn it on.
    EXPECT_FALSE(CTrevalloSwitches::Parse("").Master());
    trevallo::Section("Settings").SetInt("Master", 1);
    EXPECT_TRUE(CTrevalloSwitches::Parse("").Master());
}

TEST(VersionText, ComparedWithoutTheLastField) {
    EXPECT_EQ(trevallo::NormalizeVersionText("4, 1, 0, 5"), "4.1.0.5");
    EXPECT_EQ(trevallo::StripVersionFields("4.1.0.5", 1), "4.1.0");
    EXPECT_EQ(trevallo::StripVersionFields("4.1", 3), "4");
    EXPECT_TRUE(trevallo::VersionsMatch("4.1.0.5", "4.1.0.7"));
    EXPECT_FALSE(trevallo::VersionsMatch("4.1.0.5", "4.2.0.7"));
    EXPECT_FALSE(trevallo::ProgramVersion().empty());
}

TEST(RecentServers, NewestFirstInTheProfile) {
    TempRoot root;
    CRecentServers recent = CRecentServers::Load();  // four by default
    // After "e" the four kept are e, d, c, b. "B" then replaces "b", since case is ignored here,
    // unlike in the server list, and moves to the front.
    for (const char* name : {"a", "b", "c", "d", "e", "B"})
        recent.Add(name);
    EXPECT_EQ(recent.Names(), (std::vector<std::string>{"B", "e", "d", "c"}));
    EXPECT_EQ(CRecentServers::Load().Names(), recent.Names());
    recent.Remove("e");
    EXPECT_EQ(CRecentServers::Load().Names(), (std::vector<std::string>{"B", "d", "c"}));
    EXPECT_EQ(CRecentServers::MenuText(std::string(40, 'x')).size(), 30u);
}

TEST(TrevalloApp, WholeHostNameAndModuleParts) {
    CTrevalloApp app("/opt/quobrel/bin/BFTrevallo", "-master");
    EXPECT_EQ(app.ModuleFolder(), "/opt/quobrel/bin");
    EXPECT_EQ(app.ExecutableName(), "BFTrevallo");
    EXPECT_TRUE(app.Switches().master);
    char name[256] = {};
    // The length leaves out the last byte of the zeroed buffer, so the name ends in a NUL even
    // when it is cut short.
    gethostname(name, sizeof name - 1);
    EXPECT_EQ(app.DefaultServerName(), name);
    EXPECT_EQ(CTrevalloApp::FormatHostAddress("127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(CTrevalloApp::FormatHostAddress("localhost"), "127.0.0.1");
    // Names under .invalid are reserved and never resolve, so this takes the failing path, which
    // gives an empty text.
    EXPECT_EQ(CTrevalloApp::FormatHostAddress("no-such-host.invalid"), "");
}

TEST(SingleInstance, ASecondStartHandsOver) {
    TempRoot root;
    TestApplication();
    CSingleInstance first(QStringLiteral("BrackenfoldTrevallo"));
    ASSERT_TRUE(first.Claim());
    int activations = 0;
    QObject::connect(&first, &CSingleInstance::activateRequested, [&] { ++activations; });
    // Starts true so that the check fails unless the second instance really reports that it must
    // not run. It is read only after the join.
    bool secondRuns = true;
    std::thread second([&] {
        // A second program: its own thread, as its own process would be.
        CSingleInstance other(QStringLiteral("BrackenfoldTrevallo"));
        secondRuns = other.Claim();
    });
    // Waiting comes before joining: the first instance needs this thread's events to notice the
    // second, and a join would hold them up.
    EXPECT_TRUE(WaitUntil([&] { return activations == 1; }));
    second.join();
    EXPECT_FALSE(secondRuns);
}

TEST(KillWatch, TheStopMutexEndsTheProgram) {
    TempRoot root;
    TestApplication();
    CKillWatch watch("KillBrackenfoldTrevallo");
    bool stop = false;
    QObject::connect(&watch, &CKillWatch::stopRequested, [&] { stop = true; });
    // Lets the watch look for a while with no mutex there, to show that it does not stop by
    // itself.
    WaitUntil([] { return false; }, 250);
    EXPECT_FALSE(stop);
    // Creating the mutex is the signal. It stays open until the test ends, so the watch can find
    // it whenever it looks next.
    NamedMutex mutex("KillBrackenfoldTrevallo");
    ASSERT_TRUE(mutex.IsOpen());
    EXPECT_TRUE(WaitUntil([&] { return stop; }));
}
