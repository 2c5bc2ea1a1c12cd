/*
 * Drives CDnsCache with a fake clock, a fake name table and no worker thread, so that expiry,
 * address lookups and the banned and approved marks can be checked without waiting or using the
 * network. A test gets its cache from the fixture's Make, whose clock and resolver read the
 * fixture's members; it moves time with Advance and moves a host by editing the table. Group
 * membership comes from a static lookup that the fixture installs before each test and takes away
 * after it. The last two tests add a temporary directory and follow the cache through its file and
 * the backup of it.
 */
#include "engine/rules/DnsCache.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "platform/File.h"
#include "tests/platform/TempRoot.h"
#include "tests/shared/RecordImage.h"

namespace {

// Group membership as the user database would tell it.
bool TestGroups(std::string_view user, std::vector<std::string>& groups) {
    if (user == "kid1" || user == "kid2") {
        groups = {"kids"};
        return true;
    }
    if (user == "boss") {
        groups = {"staff"};
        return true;
    }
    // A known user without groups; any other name returns false and leaves groups as it was.
    return user == "loner";
}

// Builds a selection of just the listed names, since it starts from 0 where kEveryone starts from
// 1. User names also go in through AddGroup, the add method both lists share.
CUsersAndGroups Users(std::vector<std::string> users, std::vector<std::string> groups = {}) {
    CUsersAndGroups selection(0);
    for (const std::string& user : users)
        selection.m_users.AddGroup(user);
    for (const std::string& group : groups)
        selection.m_groups.AddGroup(group);
    return selection;
}

// Matches names the group lookup has not heard of too, such as "anyone". Calls that clear a mark
// also pass it.
const CUsersAndGroups kEveryone(1);

class DnsCacheTest : public ::testing::Test {
  protected:
    // The lookup is static, so without the reset in TearDown it would stay in force for tests
    // outside this fixture.
    void SetUp() override { CUsersAndGroups::SetGroupLookup(TestGroups); }
    void TearDown() override { CUsersAndGroups::SetGroupLookup(nullptr); }

    // The callbacks capture this, so the cache must be gone before the fixture is. A pointer held
    // in the test body meets that.
    std::unique_ptr<CDnsCache> Make(std::string fileName = {}) {
        CDnsCache::Options options;
        options.fileName = std::move(fileName);
        // Reads m_now at each call, so an Advance after construction takes effect at once.
        options.clock = [this] { return CTime(m_now.load()); };
        // A host missing from the table yields an empty address, which plays the failed
        // resolution. The counter goes up for failures too.
        options.resolve = [this](const std::string& host) {
            std::lock_guard lock(m_lock);
            ++m_resolutions;
            auto it = m_dns.find(host);
            return it == m_dns.end() ? std::string() : it->second;
        };
        // With no worker the tests call Upkeep themselves and know exactly how many steps have
        // run. The tests also edit m_dns without taking m_lock, which relies on no other thread
        // resolving.
        options.startWorker = false;
        return std::make_unique<CDnsCache>(std::move(options));
    }
    void Advance(int64_t seconds) { m_now += seconds; }
    bool Refused(CDnsCache& cache, const std::string& host, const std::string& user) {
        // A value LookupHost is not expected to store, so the check below notices if it leaves the
        // refusal unset. The lookup's own result is ignored because a host may fail to resolve and
        // still not be refused.
        int32_t refused = -1;
        std::string address;
        cache.LookupHost(host, &address, &refused, user);
        EXPECT_NE(refused, -1);
        return refused != 0;
    }

    std::atomic<int64_t> m_now{1'000'000'000};
    std::mutex m_lock;
    std::map<std::string, std::string> m_dns = {
        {"banned.test", "10.0.0.1"}, {"alias.test", "10.0.0.1"},   {"good.test", "10.0.0.2"},
        {"other.test", "10.0.0.3"},  {"nocache.test", "10.0.0.4"}, {"mirror.test", "10.0.0.4"},
        {"moved.test", "10.0.0.5"},
    };
    int m_resolutions = 0;
};

TEST_F(DnsCacheTest, ExpiryTakesOnlyUnmarkedEntriesUnusedLongerThanTheExpiryPeriod) {
    auto cache = Make();
    cache->AddHost("old.test", "10.1.0.1");
    cache->AddHost("marked.test", "10.1.0.2");
    cache->SetBannedMark("marked.test", "", true, kEveryone);
    cache->AddHost("flagged.test", "10.1.0.3");
    cache->SetHostFlag("flagged.test", "", true);
    cache->AddHost("approved.test", "10.1.0.4");
    cache->SetApprovedMark("approved.test", "", true, kEveryone);
    ASSERT_EQ(cache->GetCount(), 4u);

    // 240 minutes and 59 seconds are 240 whole minutes: nothing goes.
    Advance(240 * 60 + 59);
    size_t cursor = 0;
    // Upkeep looks at one entry per call, so eight steps go round the four entries twice.
    for (int step = 0; step < 8; ++step)
        EXPECT_FALSE(cache->Upkeep(cursor));
    EXPECT_EQ(cache->GetCount(), 4u);

    Advance(1);  // 241 minutes
    cursor = 0;
    // The first step meets old.test, the first host added. The other three are just as old but are
    // kept by their ban, flag or approval.
    EXPECT_TRUE(cache->Upkeep(cursor));
    EXPECT_EQ(cursor, 0u);  // stays on the entry that took the removed one's place
    for (int step = 0; step < 6; ++step)
        EXPECT_FALSE(cache->Upkeep(cursor));
    EXPECT_EQ(cache->GetCount(), 3u);
    EXPECT_FALSE(cache->GetEntry("old.test", nullptr, nullptr, nullptr, nullptr));

    // A cursor beyond the end starts again; an empty cache does nothing.
    cursor = 99;
    // With three entries left, 99 wraps to 0; the entry there is kept and the cursor moves on to
    // 1.
    cache->Upkeep(cursor);
    EXPECT_EQ(cursor, 1u);
    auto empty = Make();
    cursor = 5;
    EXPECT_FALSE(empty->Upkeep(cursor));
    // No entry means no deadline to wait for.
    EXPECT_EQ(empty->MillisecondsToNextExpiry(), INFINITE);
}

TEST_F(DnsCacheTest, UseKeepsAnEntryAndTellsWhenTheNextCanGo) {
    auto cache = Make();
    cache->AddHost("a.test", "10.1.0.1");
    Advance(200 * 60);
    cache->AddHost("b.test", "10.1.0.2");
    // An entry goes once its age exceeds 240 whole minutes, that is at 241. a.test is 200 minutes
    // old, which leaves 41 minutes or 2,460,000 ms.
    EXPECT_EQ(cache->MillisecondsToNextExpiry(), 41u * 60 * 1000);  // a.test at 241 minutes
    // The lookup below resolves the cached host again, so the table needs an answer for it; the
    // same address leaves the entry's address unchanged.
    m_dns["a.test"] = "10.1.0.1";
    cache->LookupHost("a.test", nullptr, nullptr, "");  // touches it
    // Both entries were now last used at this moment, so the full 241 minutes lie ahead.
    EXPECT_EQ(cache->MillisecondsToNextExpiry(), 241u * 60 * 1000);
    Advance(241 * 60);
    size_t cursor = 0;
    EXPECT_TRUE(cache->Upkeep(cursor));
    // The cursor stayed at 0 after the first removal, where the second entry now is.
    EXPECT_TRUE(cache->Upkeep(cursor));
    EXPECT_EQ(cache->GetCount(), 0u);
}

TEST_F(DnsCacheTest, HostKeysIgnoreCaseAndDottedHostsAreTheirOwnAddress) {
    auto cache = Make();
    EXPECT_TRUE(cache->AddHost("WWW.Example.Test", "10.2.0.1"));
    // The result tells whether a new entry was made, not whether the address was taken: it is
    // false here, where the address is dropped, and false below, where it fills a gap.
    EXPECT_FALSE(cache->AddHost("www.example.test", "10.2.0.9"));
    EXPECT_EQ(cache->GetCount(), 1u);
    std::string address;
    ASSERT_TRUE(cache->GetEntry("www.EXAMPLE.test", &address, nullptr, nullptr, nullptr));
    EXPECT_EQ(address, "10.2.0.1");  // a known address stays

    EXPECT_TRUE(cache->AddHost("noaddress.test", ""));
    EXPECT_FALSE(cache->AddHost("noaddress.test", "10.2.0.2"));  // fills the missing address
    ASSERT_TRUE(cache->GetEntry("noaddress.test", &address, nullptr, nullptr, nullptr));
    EXPECT_EQ(address, "10.2.0.2");

    // The address passed in loses to the host's own text.
    cache->AddHost("192.0.2.7", "10.9.9.9");
    ASSERT_TRUE(cache->GetEntry("192.0.2.7", &address, nullptr, nullptr, nullptr));
    EXPECT_EQ(address, "192.0.2.7");
}

TEST_F(DnsCacheTest, LookupResolvesACachedHostAgainAndFollowsItsNewAddress) {
    auto cache = Make();
    std::string address;
    EXPECT_FALSE(cache->LookupHost("moved.test", &address, nullptr, ""));
    EXPECT_EQ(m_resolutions, 0);  // unknown and no refusal asked: no resolution
    cache->AddHost("moved.test", "10.0.0.5");
    cache->SetBannedMark("old-address-ban.test", "10.0.0.5", true, kEveryone);
    m_dns["moved.test"] = "10.0.0.6";
    EXPECT_TRUE(cache->LookupHost("moved.test", &address, nullptr, ""));
    EXPECT_EQ(address, "10.0.0.6");
    EXPECT_FALSE(cache->CheckAddress("10.0.0.6", "anyone"));
    EXPECT_TRUE(cache->CheckAddress("10.0.0.5", "anyone"));
    EXPECT_FALSE(Refused(*cache, "moved.test", "anyone"));
}

TEST_F(DnsCacheTest, BannedMarksFollowTheAddressAndTheUser) {
    auto cache = Make();
    cache->SetBannedMark("banned.test", "10.0.0.1", true, Users({"alice"}));
    struct {
        const char* host;
        const char* user;
        bool refused;
    } cases[] = {
        {"banned.test", "alice", true},
        {"BANNED.test", "alice", true},
        {"banned.test", "bob", false},
        {"banned.test", "", false},
        {"alias.test", "alice", true},  // another name of the same address
        {"alias.test", "bob", false},
        {"10.0.0.1", "alice", true},  // the literal address, unknown to the
                                      // cache
        {"good.test", "alice", false},
        {"unresolvable.test", "alice", false},
    };
    // Each case asks through Refused, which reports the refusal apart from whether the host was
    // found.
    for (const auto& c : cases)
        EXPECT_EQ(Refused(*cache, c.host, c.user), c.refused) << c.host << " " << c.user;

    // A second rule for the same host adds its users; clearing takes every rule's mark.
    cache->SetBannedMark("banned.test", "", true, Users({"bob"}));
    EXPECT_TRUE(Refused(*cache, "banned.test", "alice"));
    EXPECT_TRUE(Refused(*cache, "banned.test", "bob"));
    cache->SetBannedMark("banned.test", "", false, kEveryone);
    EXPECT_FALSE(Refused(*cache, "banned.test", "alice"));
}

TEST_F(DnsCacheTest, ApprovedSitesForAGroupRefuseItsMembersElsewhere) {
    auto cache = Make();
    // An approval works the other way round from a ban: it holds the selected users to approved
    // addresses and so refuses them elsewhere. Users outside the selection are not affected.
    cache->SetApprovedMark("good.test", "10.0.0.2", true, Users({}, {"kids"}));
    struct {
        const char* host;
        const char* user;
        bool refused;
    } cases[] = {
        {"good.test", "kid1", false},
        {"other.test", "kid1", true},  // no approved host of the group has this address
        {"other.test", "kid2", true},
        {"other.test", "boss", false},  // outside every approved selection
        {"other.test", "loner", false},
        {"other.test", "", true},  // an anonymous user is refused while any approval exists
    };
    for (const auto& c : cases)
        EXPECT_EQ(Refused(*cache, c.host, c.user), c.refused) << c.host << " " << c.user;

    // kid1 is now approved here by name and on good.test through the group. kid2 has the group's
    // approval alone and stays refused.
    cache->SetApprovedMark("other.test", "10.0.0.3", true, Users({"kid1"}));
    EXPECT_FALSE(Refused(*cache, "other.test", "kid1"));
    EXPECT_TRUE(Refused(*cache, "other.test", "kid2"));

    // Once the approvals are gone, nobody is held to them.
    cache->SetApprovedMark("good.test", "", false, kEveryone);
    cache->SetApprovedMark("other.test", "", false, kEveryone);
    EXPECT_FALSE(Refused(*cache, "other.test", "kid2"));
    EXPECT_FALSE(Refused(*cache, "other.test", ""));
}

TEST_F(DnsCacheTest, ApprovedForEveryoneAndBannedTakesPrecedenceOnOneHost) {
    auto cache = Make();
    cache->SetApprovedMark("good.test", "10.0.0.2", true, kEveryone);
    EXPECT_FALSE(Refused(*cache, "good.test", "anyone"));
    EXPECT_TRUE(Refused(*cache, "other.test", "anyone"));
    // The approval for everyone still stands on this host, so alice's refusal shows that the ban
    // is weighed first, while bob passes.
    cache->SetBannedMark("good.test", "", true, Users({"alice"}));
    EXPECT_TRUE(Refused(*cache, "good.test", "alice"));
    EXPECT_FALSE(Refused(*cache, "good.test", "bob"));
}

TEST_F(DnsCacheTest, RenamesKeepTheApprovalsOfTheRenamed) {
    auto cache = Make();
    cache->SetApprovedMark("good.test", "10.0.0.2", true, Users({"kid1"}, {"kids"}));
    cache->SetBannedMark("banned.test", "10.0.0.1", true, Users({"kid1"}));
    cache->RenameUser("kid1", "kid9");
    cache->RenameGroup("kids", "young");
    // The lookup still puts kid1 in "kids", but the approval now names kid9 and "young", so
    // nothing holds kid1 to it.
    EXPECT_FALSE(Refused(*cache, "other.test", "kid1"));  // kid1's group is no longer named
    // The lookup does not know kid9, so the renamed user entry alone must hold him.
    EXPECT_TRUE(Refused(*cache, "other.test", "kid9"));
    EXPECT_FALSE(Refused(*cache, "good.test", "kid9"));
    EXPECT_TRUE(Refused(*cache, "banned.test", "kid9"));
    cache->SetApprovedMark("good.test", "", false, kEveryone);
    EXPECT_FALSE(Refused(*cache, "other.test", "kid9"));
}

TEST_F(DnsCacheTest, HostFlagsOfOtherNamesCountWhileFresh) {
    auto cache = Make();
    cache->SetHostFlag("nocache.test", "10.0.0.4", true);
    EXPECT_TRUE(cache->IsHostFlagged("NoCache.test"));
    EXPECT_TRUE(cache->IsHostFlagged("mirror.test"));  // same address, entered now
    EXPECT_FALSE(cache->IsHostFlagged("good.test"));
    EXPECT_FALSE(cache->IsHostFlagged("unresolvable.test"));
    // A host that cannot be resolved must not leave an entry behind.
    EXPECT_FALSE(cache->GetEntry("unresolvable.test", nullptr, nullptr, nullptr, nullptr));

    // The order of the next three checks matters. The flag no longer reaches mirror.test once its
    // entry is stale; asking for nocache.test by name still finds it and counts as a use, which
    // makes it fresh again for mirror.test.
    Advance(CDnsCache::kFreshSeconds);
    EXPECT_FALSE(cache->IsHostFlagged("mirror.test"));  // the flagged entry has not been used since
    EXPECT_TRUE(cache->IsHostFlagged("nocache.test"));
    EXPECT_TRUE(cache->IsHostFlagged("mirror.test"));

    cache->SetHostFlag("nocache.test", "", false);
    EXPECT_FALSE(cache->IsHostFlagged("nocache.test"));
    cache->SetHostFlag("never-seen.test", "", false);  // clearing makes no entry
    EXPECT_FALSE(cache->GetEntry("never-seen.test", nullptr, nullptr, nullptr, nullptr));
}

// Each cache is a local of the test body, so its destructor's save runs while m_root still exists.
class DnsCacheFileTest : public DnsCacheTest {
  protected:
    std::string Path() const { return m_root.Path() + "/Brackenfold.DNS"; }
    TempRoot m_root;
};

TEST_F(DnsCacheFileTest, SavesEntriesWithoutMarksAndLoadsThemBack) {
    {
        auto cache = Make(Path());
        cache->AddHost("a.test", "10.3.0.1");
        cache->SetBannedMark("b.test", "10.3.0.2", true, Users({"alice"}));
        EXPECT_TRUE(cache->Save());
    }  // saved again on the way out
    std::string bytes;
    {
        // The 14 bytes checked below are three 4-byte numbers and a 2-byte count, low byte first:
        // 3c is 60 minutes, f0 is 240 and 0200 is two entries.
        std::ifstream in(Path(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Schema, the two time-outs in minutes, the entry count.
    EXPECT_TRUE(ImageIs(bytes.substr(0, 14), "01000000 3c000000 f0000000 0200"));
    // The class name is stored as text and is thus part of the file format.
    EXPECT_NE(bytes.find("CDnsCacheEntry"), std::string::npos);

    auto cache = Make(Path());
    EXPECT_EQ(cache->GetCount(), 2u);
    std::string address;
    // Starts as true so that the false expected below has to come from GetEntry.
    bool banned = true;
    ASSERT_TRUE(cache->GetEntry("b.test", &address, &banned, nullptr, nullptr));
    EXPECT_EQ(address, "10.3.0.2");
    EXPECT_FALSE(banned);  // marks come from the site lists again
    EXPECT_EQ(cache->GetExpiryMinutes(), 240);
}

TEST_F(DnsCacheFileTest, CorruptFileFallsBackToTheBackup) {
    {
        auto cache = Make(Path());
        cache->AddHost("first.test", "10.4.0.1");
        cache->Save();
        cache->AddHost("second.test", "10.4.0.2");
    }  // the destructor's save makes the first image the backup
    std::ifstream in(Path(), std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    // Closed before the same path is written again.
    in.close();
    // Cuts off the last five bytes. The temporary stream closes at the end of the statement, so
    // the damaged image is on disk before the next cache opens it.
    std::ofstream(Path(), std::ios::binary) << bytes.substr(0, bytes.size() - 5);

    auto cache = Make(Path());
    // One entry proves the fallback: the newer image held two, and first.test alone was in the one
    // before it.
    EXPECT_EQ(cache->GetCount(), 1u);
    EXPECT_TRUE(cache->GetEntry("first.test", nullptr, nullptr, nullptr, nullptr));
    // The damaged file is set aside under this name.
    EXPECT_TRUE(CFile::Exists(Path() + ".Bad"));
}

}  // namespace
