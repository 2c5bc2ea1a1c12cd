/*
 * Exercises the CUsers database: logins, passwords, traffic counters, audit switches, renames,
 * totals and assumed users. The fixture seeds an enabled alice, a disabled bob and carol with an
 * empty password, and turns each notification into a Notice that tests count and inspect. Tests
 * prepare stored records directly through WithUser, call the database, then check the records, the
 * notices and often a second CUsers loaded from the same file. Selections that go by group reach
 * the database through a global lookup, which the fixture installs and removes around each test.
 */
#include "engine/rules/Users.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <thread>

#include "platform/File.h"
#include "shared/records/UsersAndGroups.h"
#include "tests/platform/TempRoot.h"

namespace {

// What one notification carried, copied at the time it was sent, so later changes to the user do
// not alter it.
struct Notice {
    uint32_t code;
    std::string watchedUser;  // empty for a broadcast
    std::string userId;
    uint64_t counters[CUser::kAccountingItems];
    int32_t mustChange;
    bool lockFree;  // another thread could take the database's lock while the notice went out
};

std::unique_ptr<CUser> MakeUser(const char* id, const char* password, int32_t enabled = 1) {
    auto user = std::make_unique<CUser>();
    user->m_userId = id;
    user->m_password = password;
    user->m_fullName = std::string("Full ") + id;
    user->m_enabled = enabled;
    return user;
}

// Binary mode keeps line ends as they are on disk, so the text can be compared exactly. A file
// that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

CUsers* g_groupSource = nullptr;
// Without a source the answer is false, the same as for a user the database does not report groups
// for.
bool GroupsOfTestUsers(std::string_view user, std::vector<std::string>& groups) {
    return g_groupSource && g_groupSource->GetUserGroups(user, groups);
}

class UsersTest : public testing::Test {
  protected:
    void SetUp() override {
        // Both kinds of notice end in Record. A broadcast has no watched user and passes an empty
        // name, which is how tests tell the two apart.
        users.SetNotifier({[this](uint32_t code, const CDVObject& record) { Record(code, "", record); },
                           [this](const std::string& watched, uint32_t code, const CDVObject& record) {
                               Record(code, watched, record);
                           }});
        users.SetRenameHook({});
        Add(MakeUser("alice", "Secret"));
        Add(MakeUser("bob", "x", 0));
        Add(MakeUser("carol", ""));
        g_groupSource = &users;
        CUsersAndGroups::SetGroupLookup(GroupsOfTestUsers);
    }
    // The global lookup must not outlive users, a member that is destroyed after this runs.
    void TearDown() override {
        CUsersAndGroups::SetGroupLookup(nullptr);
        g_groupSource = nullptr;
    }

    void Add(std::unique_ptr<CUser> user) {
        // The ID is noted before the move. The map keeps the name a user was added under, so
        // WithUser still finds it after a rename.
        ids[user->m_userId] = user->GetId();
        users.Add(std::move(user), false);
    }

    void Record(uint32_t code, const std::string& watched, const CDVObject& record) {
        const auto& user = dynamic_cast<const CUser&>(record);
        // The probe runs on another thread because a lock that this thread already holds could let
        // it in again. Lock(0) does not wait, and get() holds the notice back until the answer is
        // there.
        bool lockFree = std::async(std::launch::async, [this] {
                            CSingleLock lock(&users.GetLock());
                            return lock.Lock(0) != FALSE;
                        }).get();
        Notice notice{code, watched, user.m_userId, {}, user.m_mustChangePassword, lockFree};
        for (int i = 0; i < CUser::kAccountingItems; ++i)
            notice.counters[i] = user.m_accounting[i].m_amount;
        notices.push_back(notice);
    }

    // Runs `use` on the stored user, enabled or not, under the database's lock.
    template <class F>
    void WithUser(const std::string& id, F use) {
        // Writing fields here goes past the database's own calls, so it sends no notice. An ID
        // that was not added through Add makes ids.at throw.
        CSingleLock lock(&users.GetLock(), TRUE);
        CUser* user = users.FindById(ids.at(id));
        // ASSERT_NE leaves only this function; the calling test carries on.
        ASSERT_NE(user, nullptr) << id;
        use(*user);
    }

    TempRoot temp;
    std::string file = temp.Path() + "/Brackenfold.Users";
    CUsers users{file};
    std::map<std::string, uint32_t> ids;
    std::vector<Notice> notices;
};

}  // namespace

// A login needs an enabled user and an exact, case-sensitive ID. A password is compared only if
// one is given, so an absent password and an empty one are different cases.
TEST_F(UsersTest, AuthenticatesEnabledUsersByExactIdAndPassword) {
    CUser renamed;
    Add(MakeUser("dave", "pw"));
    // The copy keeps dave's identity and full name. After the rename, david logs in and still
    // reports "Full dave", hence the special case in the loop.
    WithUser("dave", [&](CUser& dave) { renamed.CopyFrom(dave); });
    renamed.m_userId = "david";
    ASSERT_TRUE(users.Modify(renamed, nullptr, false));
    // The mark does not block the login; it is handed back through mustChange.
    WithUser("alice", [](CUser& alice) { alice.m_mustChangePassword = 1; });

    struct Case {
        const char* user;
        std::optional<std::string_view> password;
        bool accepted;
    } cases[] = {
        {"alice", "Secret", true},
        {"alice", std::nullopt, true},  // no password given: only the user is checked
        {"alice", "secret", false},
        {"alice", "Secret ", false},
        {"alice", "", false},
        {"Alice", "Secret", false},
        {"bob", "x", false},  // disabled
        {"bob", std::nullopt, false},
        {"carol", "", true},  // an empty password matches only an empty one
        {"carol", "a", false},
        {"carol", std::nullopt, true},
        {"dave", "pw", false},  // renamed away
        {"david", "pw", true},
        {"nobody", std::nullopt, false},
    };
    for (const Case& c : cases) {
        // Marker values that no login returns, so a refused login that wrote to either output
        // would show.
        std::string fullName = "untouched";
        int32_t mustChange = -1;
        EXPECT_EQ(users.Authenticate(c.user, c.password, fullName, &mustChange), c.accepted) << c.user;
        if (c.accepted) {
            EXPECT_EQ(fullName,
                      std::string("Full ") + (std::string_view(c.user) == "david" ? "dave" : c.user));
            EXPECT_EQ(mustChange, std::string_view(c.user) == "alice" ? 1 : 0);
        } else {
            EXPECT_EQ(fullName, "untouched") << c.user;
            EXPECT_EQ(mustChange, -1) << c.user;
        }
    }
}

// The result tells whether the password changed, and refused tells why not: carol is refused,
// while an unknown user gives false for both.
TEST_F(UsersTest, PasswordChangesAreRefusedOnlyWhereTheUserMayNotChangeIt) {
    WithUser("alice", [](CUser& alice) { alice.m_mustChangePassword = 1; });
    WithUser("bob", [](CUser& bob) { bob.m_mayChangePassword = 1; });
    WithUser("carol", [](CUser& carol) { carol.m_mayChangePassword = 0; });
    struct Case {
        const char* user;
        bool changed;
        bool refused;
    } cases[] = {
        {"alice", true, false},
        {"bob", true, false},  // disabled, yet it may change its password
        {"carol", false, true},
        {"nobody", false, false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of what is expected, so the call has to set it in every row. For
        // nobody it starts true and must come back false.
        bool refused = !c.refused;
        EXPECT_EQ(users.ChangePassword(c.user, "New", refused), c.changed) << c.user;
        EXPECT_EQ(refused, c.refused) << c.user;
    }
    EXPECT_EQ(users.GetPassword("alice"), "New");
    EXPECT_EQ(users.GetPassword("bob"), "New");
    EXPECT_EQ(users.GetPassword("carol"), "");
    // One broadcast each for alice and bob; the refused and the unknown user cause none.
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].code, CUsers::CFG_USER_CHANGED);
    EXPECT_EQ(notices[0].watchedUser, "");
    // Alice was marked to change her password, and the change cleared the mark.
    EXPECT_EQ(notices[0].mustChange, 0);

    CUsers reloaded(file);  // saved at once
    EXPECT_EQ(reloaded.GetPassword("alice"), "New");
}

// Each row sets a counter directly, runs one operation on it and expects one notice, sent to the
// user's watchers with the new value. Adding and subtracting client bytes share the code 116.
TEST_F(UsersTest, CountersChangeForEnabledUsersAndGoWholeToTheirWatchers) {
    // Counts are 32 bits wide but totals are 64. The rows around 4294967296 would fail if a sum
    // were cut to 32 bits: 4294967295 + 2 must give 4294967297. Taking 11 from 10 must stop at 0,
    // not wrap round to a huge number.
    constexpr uint64_t k4G = uint64_t{1} << 32;
    struct Case {
        void (CUsers::*operation)(std::string_view, uint32_t);
        CUser::AccountingItem item;
        uint64_t start;
        uint32_t count;
        uint64_t expected;
        uint32_t code;
    } cases[] = {
        {&CUsers::AddBytesToClient, CUser::kBytesToClient, 0, 1500, 1500, 115},
        {&CUsers::AddBytesFromClient, CUser::kBytesFromClient, k4G - 1, 2, k4G + 1, 116},
        {&CUsers::SubtractBytesFromClient, CUser::kBytesFromClient, k4G, 1, k4G - 1, 116},
        {&CUsers::SubtractBytesFromClient, CUser::kBytesFromClient, 10, 11, 0, 116},
        {&CUsers::AddBytesToServer, CUser::kBytesToServer, 7, 0xFFFFFFFF, 7 + 0xFFFFFFFFull, 117},
        {&CUsers::AddBytesFromServer, CUser::kBytesFromServer, 1, 1, 2, 118},
        {&CUsers::AddSecondsOnline, CUser::kSecondsOnline, 60, 30, 90, 119},
    };
    for (const Case& c : cases) {
        WithUser("alice", [&](CUser& alice) { alice.m_accounting[c.item].m_amount = c.start; });
        // Leaves just the notices of the one call that follows.
        notices.clear();
        (users.*c.operation)("alice", c.count);
        WithUser("alice", [&](CUser& alice) { EXPECT_EQ(alice.m_accounting[c.item].m_amount, c.expected); });
        ASSERT_EQ(notices.size(), 1u) << c.code;
        EXPECT_EQ(notices[0].code, c.code);
        EXPECT_EQ(notices[0].watchedUser, "alice");
        EXPECT_EQ(notices[0].counters[c.item], c.expected);
        EXPECT_TRUE(notices[0].lockFree);
    }

    notices.clear();
    users.AddBytesToClient("bob", 5);  // disabled
    users.AddBytesToClient("nobody", 5);
    // The ID is matched by case here too, so this counts as an unknown user.
    users.AddBytesToClient("Alice", 5);
    EXPECT_TRUE(notices.empty());
    // The bytes were dropped, not merely left unannounced.
    WithUser("bob", [](CUser& bob) { EXPECT_EQ(bob.m_accounting[CUser::kBytesToClient].m_amount, 0u); });
}

// The four counts go to the client, from the client, to the server and from the server, in that
// order. They are added to what is there, so 10 and 5 make 15.
TEST_F(UsersTest, AConnectionsBytesArriveTogetherAndTheirWatchersHearOutsideTheLock) {
    WithUser("alice", [](CUser& alice) { alice.m_accounting[CUser::kBytesToServer].m_amount = 10; });
    notices.clear();
    users.AddBytes("alice", {100, 0, 5, 7000});
    WithUser("alice", [](CUser& alice) {
        EXPECT_EQ(alice.m_accounting[CUser::kBytesToClient].m_amount, 100u);
        EXPECT_EQ(alice.m_accounting[CUser::kBytesFromClient].m_amount, 0u);
        EXPECT_EQ(alice.m_accounting[CUser::kBytesToServer].m_amount, 15u);
        EXPECT_EQ(alice.m_accounting[CUser::kBytesFromServer].m_amount, 7000u);
    });
    // Only the counters that moved are announced, each with the whole user as it stands.
    ASSERT_EQ(notices.size(), 3u);
    // Code 116 is absent because the count from the client was zero.
    uint32_t codes[] = {115, 117, 118};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(notices[i].code, codes[i]);
        EXPECT_EQ(notices[i].watchedUser, "alice");
        // Even the first notice, about bytes to the client, already shows 7000 from the server:
        // all the counters are updated before a notice goes out.
        EXPECT_EQ(notices[i].counters[CUser::kBytesFromServer], 7000u);
        EXPECT_TRUE(notices[i].lockFree) << notices[i].code;
    }

    notices.clear();
    users.AddBytes("alice", {0, 0, 0, 0});
    users.AddBytes("bob", {1, 1, 1, 1});  // disabled
    EXPECT_TRUE(notices.empty());
}

// A counter change marks the database as due for saving but does not write it. Deleting the file
// first makes any write visible, as the file would be back.
TEST_F(UsersTest, CountersReachTheFileOnlyThroughSaveIfDirty) {
    // Starts the test from a clean state, whatever adding the users in SetUp left due.
    users.Save();
    CFile::Remove(file);
    users.SaveIfDirty();
    EXPECT_FALSE(CFile::Exists(file));  // nothing changed
    users.AddBytesToClient("bob", 5);   // ignored: still clean
    users.SaveIfDirty();
    EXPECT_FALSE(CFile::Exists(file));
    users.AddBytesToClient("alice", 5);
    EXPECT_FALSE(CFile::Exists(file));
    users.SaveIfDirty();
    ASSERT_TRUE(CFile::Exists(file));

    // Changed in memory after the save, so a database loaded from the file must still see 0
    // seconds.
    users.AddSecondsOnline("alice", 9);
    {
        CUsers other(file);
        std::vector<std::string> names;
        other.GetUserNames(names);
        EXPECT_EQ(names, (std::vector<std::string>{"alice", "bob", "carol"}));
        // Find returns a pointer into the database, so the lock is held while it is used.
        CSingleLock lock(&other.GetLock(), TRUE);
        EXPECT_EQ(other.Find("alice")->m_accounting[CUser::kSecondsOnline].m_amount, 0u);
    }
}

// Nothing here calls Save. The 77 bytes reach the file when other is destroyed at the end of the
// inner block, before reloaded reads it.
TEST_F(UsersTest, ADirtyDatabaseSavesWhenItGoes) {
    {
        CUsers other(file);
        other.Add(MakeUser("eve", "e"), false);
        other.AddBytesToServer("eve", 77);
    }
    CUsers reloaded(file);
    CSingleLock lock(&reloaded.GetLock(), TRUE);
    ASSERT_NE(reloaded.Find("eve"), nullptr);
    EXPECT_EQ(reloaded.Find("eve")->m_accounting[CUser::kBytesToServer].m_amount, 77u);
}

// Runs every event against every switch, one switch on at a time. The answer must be true for the
// matching pair and false for all others, so a wrong mapping shows as well as a missing one.
TEST_F(UsersTest, AuditCoversAnEventOnlyWhenTheMasterAndItsSwitchAreOn) {
    // Every switch off but the one under test.
    auto only = [](int auditSwitch) {
        // The inner lambda copies auditSwitch, since the parameter is gone by the time WithUser
        // calls it.
        return [auditSwitch](CUser& user) {
            user.m_audit = 1;
            for (int i = 0; i < CUser::kAuditSwitches; ++i)
                user.m_auditSwitches[i] = i == auditSwitch;
        };
    };
    // Events 8 and 9 share a switch. A switch number of -1 never equals the loop's s, so events 1,
    // 5 and 24 must be off under every switch.
    struct Case {
        uint32_t event;
        int auditSwitch;  // -1: no switch covers it
    } cases[] = {
        {2, CUser::kAuditSessionCreation},
        {3, CUser::kAuditServerConnect},
        {4, CUser::kAuditRequestDetails},
        {6, CUser::kAuditSessionTraffic},
        {7, CUser::kAuditSessionTermination},
        {8, CUser::kAuditBannedAccess},
        {9, CUser::kAuditBannedAccess},
        {20, CUser::kAuditUserLogin},
        {21, CUser::kAuditUserLogout},
        {22, CUser::kAuditConfigurationChanges},
        {23, CUser::kAuditAuthorizationFailures},
        {1, -1},
        {5, -1},
        {24, -1},
    };
    for (const Case& c : cases) {
        for (int s = 0; s < CUser::kAuditSwitches; ++s) {
            WithUser("alice", only(s));
            EXPECT_EQ(users.IsAuditEnabled("alice", c.event), s == c.auditSwitch)
                << c.event << " switch " << s;
        }
    }
    WithUser("alice", [](CUser& alice) { alice.m_audit = 0; });
    EXPECT_FALSE(users.IsAuditEnabled("alice", 2));
    // Bob has the master and the right switch on, so being disabled is the only reason left for a
    // false.
    WithUser("bob", only(CUser::kAuditSessionCreation));
    EXPECT_FALSE(users.IsAuditEnabled("bob", 2));  // disabled
}

// The hook sees the database as it was before the rename and can call back into it. The old name
// must still work inside the hook and be gone once Modify returns.
TEST_F(UsersTest, RenamingCallsOutBeforeTheChangeAndWithoutTheLock) {
    std::vector<std::pair<std::string, std::string>> renames;
    bool lockFree = false;
    std::string passwordSeen;
    users.SetRenameHook([&](const std::string& oldId, const std::string& newId) {
        renames.emplace_back(oldId, newId);
        passwordSeen = users.GetPassword(oldId);  // the record still has its old ID
        // A second thread, because the one running the hook might get in even while holding the
        // lock. It tries up to 200 times with 10 ms between tries, about two seconds, to allow for
        // someone else holding the lock briefly.
        std::thread other([&] {
            CSingleLock lock(&users.GetLock());
            for (int tries = 0; tries < 200 && !lockFree; ++tries) {
                lockFree = lock.Lock(0);
                if (!lockFree) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        // Joined before the hook returns, so lockFree is settled and, if Modify did hold the lock,
        // the tries all fall within that time.
        other.join();
    });
    CUser incoming;
    // Copied under the lock with its identity, by which Modify finds the record although the name
    // is about to differ.
    WithUser("alice", [&](CUser& alice) { incoming.CopyFrom(alice); });
    incoming.m_userId = "Alice";  // a change of case is a rename
    incoming.m_description = "moved";
    CUser stored;
    ASSERT_TRUE(users.Modify(incoming, &stored, true));
    EXPECT_EQ(renames, (std::vector<std::pair<std::string, std::string>>{{"alice", "Alice"}}));
    EXPECT_TRUE(lockFree);
    EXPECT_EQ(passwordSeen, "Secret");
    EXPECT_EQ(stored.GetId(), ids["alice"]);
    EXPECT_EQ(stored.m_description, "moved");
    // An unknown ID gives an empty password, so this shows that the old spelling no longer finds
    // anyone.
    EXPECT_EQ(users.GetPassword("alice"), "");
    EXPECT_EQ(users.GetPassword("Alice"), "Secret");

    renames.clear();
    incoming.m_description = "same name";
    // The stored name is "Alice" by now, so nothing is renamed and the hook stays silent although
    // the description changes.
    ASSERT_TRUE(users.Modify(incoming, nullptr, false));
    EXPECT_TRUE(renames.empty());

    // A new CUser has an identity the database does not know, so there is nothing to modify.
    CUser stranger;
    stranger.m_userId = "stranger";
    EXPECT_FALSE(users.Modify(stranger, nullptr, false));
    // The rename is in the file because the first Modify asked for a save; the later calls passed
    // false.
    CUsers reloaded(file);
    EXPECT_EQ(reloaded.GetPassword("Alice"), "Secret");
}

// The user to remove is given as a copy of its record. A second removal finds nothing and returns
// false.
TEST_F(UsersTest, RemovingGivesBackTheIdentity) {
    CUser incoming;
    WithUser("carol", [&](CUser& carol) { incoming.CopyFrom(carol); });
    uint32_t id = 0;
    ASSERT_TRUE(users.Remove(incoming, &id, true));
    EXPECT_EQ(id, ids["carol"]);
    EXPECT_FALSE(users.Remove(incoming, &id, true));
    std::vector<std::string> names;
    // A temporary database reads the file back, which shows that the removal was saved and the
    // other two kept their order.
    CUsers(file).GetUserNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"alice", "bob"}));
}

// Being disabled hides a user's groups but not its password. A selection follows the same line,
// since it asks for groups through GetUserGroups but compares names itself.
TEST_F(UsersTest, GroupsAndPasswordsOfDisabledAndUnknownUsers) {
    WithUser("alice", [](CUser& alice) { alice.m_groups = {"staff"}; });
    WithUser("bob", [](CUser& bob) { bob.m_groups = {"staff"}; });
    std::vector<std::string> groups;
    EXPECT_TRUE(users.GetUserGroups("alice", groups));
    EXPECT_EQ(groups, std::vector<std::string>{"staff"});
    EXPECT_FALSE(users.GetUserGroups("bob", groups));
    EXPECT_FALSE(users.GetUserGroups("nobody", groups));
    EXPECT_EQ(users.GetPassword("bob"), "x");  // disabled users keep their password
    EXPECT_EQ(users.GetPassword("nobody"), "");

    // Built with 0, a selection covers just the users and groups it lists; built with 1, as in
    // later tests, it covers everyone.
    CUsersAndGroups staff(0);
    staff.m_groups.AddGroup("staff");
    staff.m_users.AddGroup("bob");
    EXPECT_TRUE(staff.AppliesToUser("alice", false));
    EXPECT_TRUE(staff.AppliesToUser("bob", false));  // named: matches though disabled
    // Leaves the group staff as bob's only way in. His record lists it, but the lookup returns
    // false for a disabled user.
    staff.m_users.RemoveGroup("bob");
    EXPECT_FALSE(staff.AppliesToUser("bob", false));  // by group: never while disabled
}

// Disabled users are marked too, so bob gets a notice. Users already marked are passed over, in
// the notices as well as in the decision to save.
TEST_F(UsersTest, ForcingAPasswordChangeMarksSelectedUsersOnceAndSavesOnce) {
    WithUser("carol", [](CUser& carol) { carol.m_mustChangePassword = 1; });
    CUsersAndGroups everyone(1);
    users.ForceChangePassword(everyone);
    ASSERT_EQ(notices.size(), 2u);  // carol was marked already
    EXPECT_EQ(notices[0].userId, "alice");
    EXPECT_EQ(notices[1].userId, "bob");
    EXPECT_EQ(notices[0].code, CUsers::CFG_USER_CHANGED);
    EXPECT_EQ(notices[0].mustChange, 1);
    ASSERT_TRUE(CFile::Exists(file));

    // With the file gone and everyone marked, a second run has nothing to change and must not
    // write it again.
    CFile::Remove(file);
    notices.clear();
    users.ForceChangePassword(everyone);
    EXPECT_TRUE(notices.empty());
    EXPECT_FALSE(CFile::Exists(file));
}

// The amounts go to zero, while rates and scales stay. Carol has seconds to lose but is not
// selected, so hers must survive.
TEST_F(UsersTest, ResettingAccountingZeroesTheSelectedCountedUsersOnly) {
    WithUser("alice", [](CUser& alice) {
        // The only amount alice has, so this item alone must be enough for her to be reset and
        // announced, and it must be cleared with the rest.
        alice.m_accounting[CUser::kUncounted].m_amount = 3;
        alice.m_accounting[CUser::kBytesToClient].m_rate = 0.5;
    });
    WithUser("carol", [](CUser& carol) { carol.m_accounting[CUser::kSecondsOnline].m_amount = 3; });
    CUsersAndGroups aliceOnly(0);
    aliceOnly.m_users.AddGroup("alice");
    users.ResetAccounting(aliceOnly);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].code, CUsers::CFG_USER_CHANGED);
    // Goes through all the items, the uncounted one included, as they stood when the notice was
    // sent.
    for (uint64_t counter : notices[0].counters)
        EXPECT_EQ(counter, 0u);
    WithUser("alice", [](CUser& alice) {
        EXPECT_EQ(alice.m_accounting[CUser::kBytesToClient].m_rate, 0.5);  // rates stay
        EXPECT_EQ(alice.m_accounting[CUser::kBytesToClient].m_scale, 1.0 / 1024);
    });
    WithUser("carol",
             [](CUser& carol) { EXPECT_EQ(carol.m_accounting[CUser::kSecondsOnline].m_amount, 3u); });

    // Nothing is left to reset, so the second call must neither notify nor bring the file back.
    CFile::Remove(file);
    notices.clear();
    users.ResetAccounting(aliceOnly);  // all zero now
    EXPECT_TRUE(notices.empty());
    EXPECT_FALSE(CFile::Exists(file));
}

// Bytes are charged by the megabyte and seconds by the minute. The file is compared as a whole, so
// order, tabs, decimals and blank lines all count.
TEST_F(UsersTest, TotalsFileListsTheSelectedUsersCountersAndCharges) {
    WithUser("alice", [](CUser& alice) {
        alice.m_fullName = "Alice Liddell";
        alice.m_description = "desk 4";
        auto set = [&](CUser::AccountingItem item, uint64_t amount, double rate) {
            alice.m_accounting[item].m_amount = amount;
            alice.m_accounting[item].m_rate = rate;
        };
        set(CUser::kBytesToClient, 3 << 20, 0.5);          // 3 MB
        set(CUser::kBytesFromClient, 3 << 19, 0.2);        // 1.5 MB
        set(CUser::kBytesToServer, uint64_t{5} << 32, 0);  // above 32 bits
        set(CUser::kBytesFromServer, 10 << 20, 0.0123);
        set(CUser::kSecondsOnline, 150, 0.1);  // 2.5 minutes
        set(CUser::kUncounted, 999, 1);        // never written
    });
    std::string path = temp.Path() + "/Totals.log";
    // The caller passes the time in, so the stamps in the file are known beforehand.
    CTime first(2024, 3, 5, 14, 7, 9);
    CUsersAndGroups aliceOnly(0);
    aliceOnly.m_users.AddGroup("alice");
    ASSERT_TRUE(users.WriteTotals(aliceOnly, path, first));
    CTime second(2024, 3, 6, 8, 0, 0);
    CUsersAndGroups everyone(1);
    ASSERT_TRUE(users.WriteTotals(everyone, path, second));

    // Charges are the amount times the rate: 3 MB * 0.5 = 1.50, 1.5 MB * 0.2 = 0.30, 10 MB *
    // 0.0123 = 0.123, written as 0.12, and 2.5 minutes * 0.1 = 0.25. They add up to 2.173, written
    // as 2.17. The 999 uncounted units would add far more if they were charged.
    std::string alice =
        "User: alice\tAlice Liddell\tdesk 4\n"
        "To Client:\t3145728\t0.5000\t1.50\n"
        "From Client:\t1572864\t0.2000\t0.30\n"
        "To Server:\t21474836480\t0.0000\t0.00\n"
        "From Server:\t10485760\t0.0123\t0.12\n"
        "Seconds Online:\t150\t0.1000\t0.25\n"
        "Total Charges:\t2.17\n"
        "\n";
    // The block of a user without traffic. The description is empty, but the tab before it is
    // still written.
    auto idle = [](const char* id) {
        return std::string("User: ") + id + "\tFull " + id + "\t\n" +
               "To Client:\t0\t0.0000\t0.00\n"
               "From Client:\t0\t0.0000\t0.00\n"
               "To Server:\t0\t0.0000\t0.00\n"
               "From Server:\t0\t0.0000\t0.00\n"
               "Seconds Online:\t0\t0.0000\t0.00\n"
               "Total Charges:\t0.00\n"
               "\n";
    };
    // The second call appends to the first. Each run has its own time stamp, then its users in
    // stored order, the disabled bob among them.
    std::string expected = first.FormatDateTime(true) + "\n\n" + alice + second.FormatDateTime(true) +
                           "\n\n" + alice + idle("bob") + idle("carol");
    EXPECT_EQ(ReadFile(path), expected);

    // The folder is not created on the way; the call reports the failure.
    EXPECT_FALSE(users.WriteTotals(everyone, temp.Path() + "/missing/Totals.log", second));
}

TEST_F(UsersTest, AssumedUserIsTheFirstWhoseEntriesClaimTheMachine) {
    auto assume = [](const char* machine) {
        return [machine](CUser& user) {
            auto entry = std::make_unique<CUserAssume>();
            entry->m_machine = machine;
            user.m_assumes.push_back(std::move(entry));
        };
    };
    WithUser("alice", assume("pc-shared"));
    WithUser("bob", assume("10.0.0.7"));  // disabled: never assumed
    WithUser("carol", assume("10.0.0.7"));
    Add(MakeUser("dave", ""));
    WithUser("dave", assume("10.0.0.7"));

    // An old value shows the difference between the two calls on a miss: FindAssumedUser empties
    // its output, GetAssumedUser leaves the record as it was.
    std::string user = "stale";
    EXPECT_TRUE(users.FindAssumedUser("10.0.0.7", user));
    EXPECT_EQ(user, "carol");
    EXPECT_FALSE(users.FindAssumedUser("10.0.0.8", user));
    EXPECT_EQ(user, "");
    CUser record;
    EXPECT_TRUE(users.GetAssumedUser("10.0.0.7", record));
    EXPECT_EQ(record.m_userId, "carol");
    EXPECT_FALSE(users.GetAssumedUser("10.0.0.8", record));
    EXPECT_EQ(record.m_userId, "carol");  // left alone

    users.SetLeaseLookup([](uint32_t address) {
        return address == (10u << 24 | 8) ? std::string("PC-SHARED") : std::string();
    });
    EXPECT_TRUE(users.FindAssumedUser("10.0.0.8", user));
    EXPECT_EQ(user, "alice");
}

// A failed write must not clear the mark that a save is due. Nothing changes between the two
// SaveIfDirty calls except that the folder now exists, so the second one writes only if the mark
// was kept.
TEST_F(UsersTest, AFailedSaveStaysDueUntilOneSucceeds) {
    std::string folder = temp.Path() + "/later";
    CUsers other(folder + "/Brackenfold.Users");
    other.Add(MakeUser("eve", "e"), false);
    other.AddBytesToClient("eve", 1);
    other.SaveIfDirty();  // the folder is missing
    EXPECT_NE(other.GetStatus(), 0);
    std::filesystem::create_directory(folder);
    other.SaveIfDirty();
    // The success also clears the error that the failed attempt left in the status.
    EXPECT_EQ(other.GetStatus(), 0);
    EXPECT_TRUE(CFile::Exists(folder + "/Brackenfold.Users"));
}
