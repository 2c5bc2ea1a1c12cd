/*
 * Checks the list of site rules: bans, approvals, and hosts not to be cached or prefetched. Rules
 * are split over two objects: CSites holds the entries and answers for URLs, approvals and
 * caching, while host bans are marked in the DNS cache and come back from a host lookup. Banned()
 * joins both halves the way a request does, first the lookup and then the decision. Because CSites
 * keeps a plain pointer to the cache, the list has to go before the cache is replaced. The file
 * tests compare saved bytes and reload them into a fresh cache.
 */
#include "engine/rules/Sites.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <utility>

#include "engine/http/SiteDecision.h"
#include "engine/rules/DnsCache.h"
#include "platform/File.h"
#include "tests/platform/TempRoot.h"
#include "tests/shared/RecordImage.h"

namespace {

// Returns whether the user is known, which is separate from having groups: alice and bob are known
// without any. Other names, the empty one included, are unknown.
bool TestGroups(std::string_view user, std::vector<std::string>& groups) {
    if (user == "kid") {
        groups = {"kids"};
        return true;
    }
    return user == "alice" || user == "bob";
}

// Tests name just the fields that differ from zero. Designated initializers must follow the order
// of declaration, so a new field has to go where the existing uses still compile.
struct Entry {
    const char* address;
    int32_t banned = 0, approved = 0, notCached = 0, notPrefetched = 0;
    int32_t byUrl = 0, ignoreCase = 0, byString = 0;
    std::vector<std::string> users = {};  // empty with no groups: everyone
    std::vector<std::string> groups = {};
};

std::unique_ptr<CSite> MakeSite(const Entry& e) {
    auto site = std::make_unique<CSite>();
    site->m_name = e.address;
    site->m_address = e.address;
    site->m_banned = e.banned;
    site->m_approved = e.approved;
    site->m_notCached = e.notCached;
    site->m_notPrefetched = e.notPrefetched;
    site->m_approveByUrl = e.byUrl;
    site->m_ignoreCase = e.ignoreCase;
    site->m_banByString = e.byString;
    // A rule naming any user or group must not apply to everyone, or the names would restrict
    // nothing.
    site->m_appliesTo.m_everyone = e.users.empty() && e.groups.empty();
    for (const std::string& user : e.users)
        site->m_appliesTo.m_users.AddGroup(user);
    for (const std::string& group : e.groups)
        site->m_appliesTo.m_groups.AddGroup(group);
    return site;
}

class SitesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The lookup is set on the class and not on an object, so TearDown has to take it back or
        // it would carry over into later tests.
        CUsersAndGroups::SetGroupLookup(TestGroups);
        m_dns = MakeDns();
    }
    void TearDown() override {
        // The list goes while the DNS cache it points to still exists.
        m_sites.reset();
        CUsersAndGroups::SetGroupLookup(nullptr);
    }

    // Builds a cache that gives the same answers on every run: time stands still, hosts resolve
    // from m_addresses, and no worker thread is started. A host that is not in the map resolves to
    // an empty string.
    std::unique_ptr<CDnsCache> MakeDns() {
        CDnsCache::Options options;
        options.clock = [] { return CTime(1'000'000'000); };
        options.resolve = [this](const std::string& host) {
            auto it = m_addresses.find(host);
            return it == m_addresses.end() ? std::string() : it->second;
        };
        options.startWorker = false;
        return std::make_unique<CDnsCache>(std::move(options));
    }
    std::string Path() const { return m_root.Path() + "/Brackenfold.Sites"; }
    CSites& Open() {
        // The new list is built before the assignment destroys the old one, so a test that opens
        // the file again resets m_sites first.
        m_sites = std::make_unique<CSites>(Path(), m_dns.get());
        // Set once the constructor has finished, so loading leaves nothing in m_notices. The cast
        // relies on the list sending CSite records only.
        m_sites->SetNotifier({[this](uint32_t code, const CDVObject& record) {
            m_notices.emplace_back(code, static_cast<const CSite&>(record).m_address);
        }});
        return *m_sites;
    }
    // Returns the stored entry with its identity and owner, which a later Modify or Remove needs.
    // Entries added this way send no notice.
    CSite Add(const Entry& e) {
        CSite stored;
        EXPECT_TRUE(m_sites->Add(MakeSite(e), true, &stored));
        return stored;
    }
    // Asks the DNS cache and not the list: a host ban takes effect as a mark there, and the lookup
    // reports it for the given user.
    bool HostRefused(const std::string& host, const std::string& user) {
        int32_t refused = 0;
        m_dns->LookupHost(host, nullptr, &refused, user);
        return refused != 0;
    }
    bool Banned(const std::string& url, const std::string& host, const std::string& user,
                const std::string& referer = "") {
        return IsRequestBanned(m_sites.get(), {HostRefused(host, user), url, referer, host, user});
    }

    TempRoot m_root;
    std::map<std::string, std::string> m_addresses = {
        {"banned.test", "10.0.0.1"}, {"www.banned.test", "10.0.0.1"}, {"kidsban.test", "10.0.0.2"},
        {"good.test", "10.0.0.3"},   {"casino.test", "10.0.0.4"},     {"www.school.test", "10.0.0.5"},
    };
    std::unique_ptr<CDnsCache> m_dns;
    std::unique_ptr<CSites> m_sites;
    std::vector<std::pair<uint32_t, std::string>> m_notices;
};

TEST_F(SitesTest, MatchTable) {
    Open();
    Add({.address = "banned.test", .banned = 1});
    Add({.address = "kidsban.test", .banned = 1, .groups = {"kids"}});
    // Without a wildcard the text is searched for anywhere in the URL; the next rule has stars and
    // must match the URL from end to end.
    Add({.address = "casino", .banned = 1, .ignoreCase = 1, .byString = 1});
    Add({.address = "http://*.ads.test/*", .banned = 1, .byString = 1});
    Add({.address = "BadWord", .banned = 1, .byString = 1, .users = {"alice"}});
    Add({.address = "http://banned.test/public/*", .banned = 0, .approved = 1, .byUrl = 1});
    // Approves by host, since byUrl is not set, and only for the kids group. The next rule
    // approves by URL, for the single user kid.
    Add({.address = "*.school.test", .banned = 0, .approved = 1, .groups = {"kids"}});
    Add({.address = "http://kidsban.test/homework/*",
         .banned = 0,
         .approved = 1,
         .byUrl = 1,
         .ignoreCase = 1,
         .users = {"kid"}});

    struct {
        const char* url;
        const char* host;
        const char* user;
        const char* referer;
        bool banned;
    } cases[] = {
        {"http://banned.test/", "banned.test", "bob", "", true},
        {"http://BANNED.test/", "BANNED.test", "", "", true},
        {"http://www.banned.test/", "www.banned.test", "bob", "", true},  // same address
        {"http://good.test/", "good.test", "bob", "", false},
        // Group rules.
        {"http://kidsban.test/", "kidsban.test", "kid", "", true},
        {"http://kidsban.test/", "kidsban.test", "bob", "", false},
        // An anonymous user is held to the approved sites once any exist (the kids' school).
        {"http://kidsban.test/", "kidsban.test", "", "", true},
        // Strings: anywhere in the URL, with or without case, with ports and paths.
        {"http://casino.test:8080/x", "casino.test", "bob", "", true},
        {"http://good.test/games/CASINO.html", "good.test", "bob", "", true},
        {"http://good.test/a?q=casino", "good.test", "", "", true},
        // A pattern: the whole URL, with its case.
        {"http://www.ads.test/banner.gif", "www.ads.test", "bob", "", true},
        {"http://www.ADS.test/banner.gif", "www.ADS.test", "bob", "", false},
        {"http://www.ads.test:81/banner.gif", "www.ads.test", "bob", "", false},
        // A user's own rule, with its case.
        {"http://good.test/BadWord", "good.test", "alice", "", true},
        {"http://good.test/badword", "good.test", "alice", "", false},
        {"http://good.test/BadWord", "good.test", "bob", "", false},
        // Approvals let a ban through: the URL, the Referer, the host, in that order.
        {"http://banned.test/public/page.html", "banned.test", "bob", "", false},
        {"http://banned.test:81/public/page.html", "banned.test", "bob", "", true},
        {"http://banned.test/private", "banned.test", "bob", "http://banned.test/public/index.html", false},
        {"http://www.school.test/casino-lesson", "www.school.test", "kid", "", false},
        {"http://www.school.test/casino-lesson", "www.school.test", "bob", "", true},
        {"http://kidsban.test/HOMEWORK/1", "kidsban.test", "kid", "", false},
        {"http://kidsban.test/play", "kidsban.test", "kid", "", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Banned(c.url, c.host, c.user, c.referer), c.banned) << c.url << " user " << c.user;

    EXPECT_TRUE(m_sites->IsApprovedHost("WWW.School.Test", "kid"));
    EXPECT_FALSE(m_sites->IsApprovedHost("school.test", "kid"));  // "*." needs a name before it
    EXPECT_FALSE(m_sites->IsApprovedHost("www.school.test", "bob"));
}

TEST_F(SitesTest, NotCachedAndNotPrefetched) {
    Open();
    CSite first = Add({.address = "NoCache.Test", .notCached = 1});
    // Differs from the first entry in case only, so both compete for one key.
    Add({.address = "nocache.test", .notCached = 1});
    Add({.address = "noprefetch.test", .notPrefetched = 1});
    EXPECT_FALSE(m_sites->IsCacheAllowed("nocache.TEST"));
    EXPECT_TRUE(m_sites->IsCacheAllowed("good.test"));
    EXPECT_FALSE(m_sites->IsPrefetchAllowed("NOPREFETCH.test"));
    // The two switches are independent: a host kept out of the cache may still be prefetched.
    EXPECT_TRUE(m_sites->IsPrefetchAllowed("nocache.test"));
    EXPECT_TRUE(m_dns->IsHostFlagged("nocache.test"));

    // The second entry takes over the key and the host flag.
    ASSERT_TRUE(m_sites->Remove(first, nullptr));
    EXPECT_FALSE(m_sites->IsCacheAllowed("nocache.test"));
    EXPECT_TRUE(m_dns->IsHostFlagged("nocache.test"));
    ASSERT_EQ(m_sites->GetCount(), 2u);
}

TEST_F(SitesTest, ChangesRefileTheEntryAtOnce) {
    Open();
    CSite entry = Add({.address = "banned.test", .banned = 1});
    EXPECT_TRUE(Banned("http://banned.test/", "banned.test", "bob"));

    // The copy keeps identity and owner; Modify finds the entry by the identity.
    CSite change(entry);
    change.m_banned = 0;
    change.m_approved = 1;
    CSite stored;
    ASSERT_TRUE(m_sites->Modify(change, &stored));
    EXPECT_EQ(stored.GetId(), entry.GetId());
    EXPECT_EQ(stored.m_owner, entry.m_owner);
    // The mark in the DNS cache must go along with the entry's old setting, or the host would
    // still be refused.
    EXPECT_FALSE(Banned("http://banned.test/", "banned.test", "bob"));
    EXPECT_TRUE(m_sites->IsApprovedHost("banned.test", "bob"));

    // A string ban turned into a host ban with a new address.
    CSite stringBan = Add({.address = "casino", .banned = 1, .byString = 1});
    EXPECT_TRUE(m_sites->IsBannedUrl("http://casino.test/", "bob"));
    // CopyFrom must bring over the identity too, since the same object now has to change a
    // different entry.
    change.CopyFrom(stringBan);
    change.m_banByString = 0;
    change.m_address = "kidsban.test";
    ASSERT_TRUE(m_sites->Modify(change, nullptr));
    // The old string has to be withdrawn and the new host marked in one step; a leftover string
    // would go on banning URLs that no entry mentions.
    EXPECT_FALSE(m_sites->IsBannedUrl("http://casino.test/", "bob"));
    EXPECT_TRUE(HostRefused("kidsban.test", "bob"));

    // Not cached, then not any more.
    CSite noCache = Add({.address = "good.test", .notCached = 1});
    EXPECT_FALSE(m_sites->IsCacheAllowed("good.test"));
    change.CopyFrom(noCache);
    change.m_notCached = 0;
    ASSERT_TRUE(m_sites->Modify(change, nullptr));
    EXPECT_TRUE(m_sites->IsCacheAllowed("good.test"));
    // Clearing the switch has to reach the DNS cache as well as the list's own lookup.
    EXPECT_FALSE(m_dns->IsHostFlagged("good.test"));

    // A new object has an identity that no entry in the list shares.
    CSite unknown;
    EXPECT_FALSE(m_sites->Modify(unknown, nullptr));
    EXPECT_FALSE(m_sites->Remove(unknown, nullptr));
    // The owner says which list an entry is filed in, so an unknown one makes Add refuse instead
    // of choosing a list itself.
    unknown.m_owner = 12345;  // no such list
    EXPECT_FALSE(m_sites->Add(std::make_unique<CSite>(unknown)));
}

TEST_F(SitesTest, RemovingOneOfTwoRulesForAHostKeepsTheOther) {
    Open();
    CSite forAlice = Add({.address = "banned.test", .banned = 1, .users = {"alice"}});
    Add({.address = "banned.test", .banned = 1, .users = {"bob"}});
    EXPECT_TRUE(HostRefused("banned.test", "alice"));
    // Both rules mark the same host. Removing one must take away alice's part alone and not the
    // whole mark.
    ASSERT_TRUE(m_sites->Remove(forAlice, nullptr));
    EXPECT_FALSE(HostRefused("banned.test", "alice"));
    EXPECT_TRUE(HostRefused("banned.test", "bob"));
}

TEST_F(SitesTest, AutomaticBans) {
    Open();
    Add({.address = "good.test", .notPrefetched = 1});
    // The ban is to hold for this selection only: kid belongs to the group, bob does not.
    CUsersAndGroups kids(0);
    kids.m_groups.AddGroup("kids");
    // Any entry for the host counts as listed, even one that merely stops prefetching, and the
    // comparison ignores case.
    EXPECT_FALSE(
        m_sites->AutoBanSite("GOOD.test", "10.9.0.1", "http://good.test/x", kids));  // listed already
    // Neither the plain Add nor the refused automatic ban has sent a notice.
    EXPECT_TRUE(m_notices.empty());

    // The address is stored in lower case for matching, while the name keeps the spelling it came
    // with.
    ASSERT_TRUE(m_sites->AutoBanSite("Casino.Test", "10.9.0.1 (kid)", "http://casino.test/roulette", kids));
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_EQ(m_notices[0], std::make_pair(CSites::CFG_SITE_ADDED, std::string("casino.test")));
    EXPECT_TRUE(HostRefused("casino.test", "kid"));
    EXPECT_FALSE(HostRefused("casino.test", "bob"));

    std::vector<std::string> descriptions;
    m_sites->SendAll([&](uint32_t code, const CDVObject& record) {
        EXPECT_EQ(code, CSites::CFG_SITE_ADDED);
        descriptions.push_back(static_cast<const CSite&>(record).m_description);
        if (static_cast<const CSite&>(record).m_address == "casino.test") {
            EXPECT_EQ(static_cast<const CSite&>(record).m_name, "Casino.Test");
        }
    });
    ASSERT_EQ(descriptions.size(), 2u);
    // The new entry comes last in the list. Only the fixed beginning and end of its text are
    // compared; what stands between them is left open.
    EXPECT_TRUE(descriptions[1].starts_with("Site automatically banned on: ")) << descriptions[1];
    EXPECT_TRUE(
        descriptions[1].ends_with("\r\nInitial access by: 10.9.0.1 (kid)\r\nTriggered by: "
                                  "http://casino.test/roulette"))
        << descriptions[1];
}

TEST_F(SitesTest, SiteCheckingOffAnswersNothing) {
    Open();
    Add({.address = "casino", .banned = 1, .byString = 1});
    Add({.address = "http://good.test/*", .banned = 0, .approved = 1, .byUrl = 1});
    // Approvals fall silent along with bans. The entries stay, so switching back on restores the
    // answers without a reload.
    m_sites->SetSiteChecking(false);
    EXPECT_FALSE(m_sites->IsBannedUrl("http://casino.test/", "bob"));
    EXPECT_FALSE(m_sites->IsApprovedUrl("http://good.test/x", "bob"));
    EXPECT_FALSE(m_sites->IsApprovedHost("http://good.test/x", "bob"));
    m_sites->SetSiteChecking(true);
    EXPECT_TRUE(m_sites->IsBannedUrl("http://casino.test/", "bob"));
}

TEST_F(SitesTest, RenamesFollowUsersAndGroups) {
    Open();
    Add({.address = "banned.test", .banned = 1, .users = {"alice"}});
    Add({.address = "casino", .banned = 1, .byString = 1, .groups = {"kids"}});
    Add({.address = "good.test", .banned = 1});
    m_sites->RenameUser("alice", "alicia");
    m_sites->RenameGroup("kids", "young");
    // No entry mentions this name, so it must cause no change and no notice. The rule for
    // good.test, which applies to everyone, is likewise left out of the notices.
    m_sites->RenameUser("nobody", "someone");
    EXPECT_EQ(m_notices,
              (std::vector<std::pair<uint32_t, std::string>>{{CSites::CFG_SITE_CHANGED, "banned.test"},
                                                             {CSites::CFG_SITE_CHANGED, "casino"}}));
    // TestGroups doesn't know alicia, so the rule has to match by user name, and the mark in the
    // DNS cache must already carry the new one.
    EXPECT_TRUE(HostRefused("banned.test", "alicia"));
    EXPECT_FALSE(HostRefused("banned.test", "alice"));

    // Saved: a fresh list from the file sees the new names.
    m_sites.reset();
    m_dns = MakeDns();
    Open();
    EXPECT_TRUE(HostRefused("banned.test", "alicia"));
}

TEST_F(SitesTest, FileLoadsAndFallsBackToTheBackup) {
    Open();
    Add({.address = "banned.test", .banned = 1});
    Add({.address = "casino", .banned = 1, .byString = 1});
    Add({.address = "nocache.test", .notCached = 1});

    // The image: record base, schema, entries, no children, then the list's own switches.
    std::string bytes;
    {
        // The inner block closes the stream before the same file is written again further down.
        std::ifstream in(Path(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Around the list's identity, which this process handed out.
    EXPECT_EQ(bytes.substr(0, 4) + bytes.substr(8, 8), Unhex("01000000 02000000 03000000"));
    // The last 17 bytes: no children, three switches of four bytes each, and an empty name of one
    // byte.
    EXPECT_TRUE(bytes.ends_with(Unhex("00000000 00000000 01000000 00000000 00")));
    size_t banned = bytes.find("banned.test"), casino = bytes.find("casino"),
           nocache = bytes.find("nocache.test");
    EXPECT_TRUE(banned < casino && casino < nocache && nocache != std::string::npos);

    // Loaded again into a fresh DNS cache: the marks are set anew.
    m_sites.reset();
    m_dns = MakeDns();
    Open();
    EXPECT_EQ(m_sites->GetCount(), 3u);
    // Host marks live in the DNS cache and not in the file, so loading has to set them again from
    // the entries.
    EXPECT_TRUE(HostRefused("banned.test", "bob"));
    EXPECT_TRUE(m_sites->IsBannedUrl("http://casino.test/", "bob"));
    EXPECT_FALSE(m_sites->IsCacheAllowed("nocache.test"));

    // The last image is cut short: the one before it comes back.
    std::ofstream(Path(), std::ios::binary) << bytes.substr(0, bytes.size() - 10);
    m_sites.reset();
    m_dns = MakeDns();
    Open();
    EXPECT_EQ(m_sites->GetCount(), 2u);
    EXPECT_TRUE(CFile::Exists(Path() + ".Bad"));
    EXPECT_TRUE(HostRefused("banned.test", "bob"));
}

// The written-down image with each identity ("@@@@") taken from `actual`: every process hands the
// identities of lists, entries and selections out afresh.
std::string WithIdentitiesOf(std::string_view hex, std::string_view actual) {
    std::string expected, pair;
    for (char c : hex) {
        if (c == '@') {
            // Each '@' takes the byte at the same offset of the actual image, so four of them
            // cover one identity. Past the end a zero is used, which keeps the read in range and
            // leaves a short image unequal.
            expected += expected.size() < actual.size() ? actual[expected.size()] : '\0';
        } else if (std::isxdigit(static_cast<unsigned char>(c))) {
            pair += c;
            // Two digits make one byte; the exchange empties the pair for the next. Blanks fall
            // through both branches, so they may stand anywhere.
            if (pair.size() == 2) expected += Unhex(std::exchange(pair, {}));
        }
    }
    return Hex(expected);
}

// The list's file with one entry; the entry names the list as its owner.
TEST_F(SitesTest, FileImageIsTheListItsEntriesItsChildrenThenItsSwitches) {
    Open();
    Add({.address = "banned.test", .banned = 1});
    // The list is still open, but every Add saves at once, so the file is complete.
    std::ifstream in(Path(), std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    const char* image =
        "01000000 @@@@ 02000000 01000000"      // record base, schema, one entry
        "01000000 @@@@ 09000000"               // the entry: record base, schema
        "0b 62616e6e65642e74657374 00"         // name, no description
        "0b 62616e6e65642e74657374"            // address
        "00000000 01000000 00000000 00000000"  // approved, banned, not cached, approved by URL
        "00000000 00000000 @@@@ 00000000"      // ignore case, by string, owner, not prefetched
        "01000000 @@@@ 02000000 01000000"      // applies to everyone
        "01000000 @@@@ 01000000 0000"          // no users
        "01000000 @@@@ 01000000 0000"          // no groups
        "01000000 01000000"
        "00000000"                        // no children
        "00000000 01000000 00000000 00";  // the list's switches and name
    EXPECT_TRUE(ImageIs(bytes, WithIdentitiesOf(image, bytes)));
    ASSERT_GE(bytes.size(), 81u);
    // The identities in the expected image were copied from the actual one, so this link needs its
    // own check. The offset is 16 for the list's head, 12 for the entry's, 13 for name and
    // description, 12 for the address, 16 for four switches and 8 for two more: 77.
    EXPECT_EQ(bytes.substr(77, 4), bytes.substr(4, 4));  // the owner
}

TEST_F(SitesTest, ChildListsAreAskedAfterTheirParent) {
    // A list image with one child (a child carries its switches only).
    {
        ImageWriter w;
        // Record base, identity, schema 2, no entries, one child.
        w << uint32_t{1} << uint32_t{0} << int32_t{2} << int32_t{0} << int32_t{1};
        // The child has its own record base, identity and schema, then three switches and its
        // name, with no count of entries.
        w << uint32_t{1} << uint32_t{0} << int32_t{2} << int32_t{1} << int32_t{1} << int32_t{0} << "child";
        // The parent's own switches and name come after its children.
        w << int32_t{0} << int32_t{1} << int32_t{0} << "";
        std::ofstream(Path(), std::ios::binary) << w.Bytes();
    }
    Open();
    EXPECT_EQ(m_sites->GetCount(), 0u);
    // The search goes on into a child that has no entries and must come back with no ban.
    EXPECT_FALSE(m_sites->IsBannedUrl("http://casino.test/", "bob"));
    // Nothing has changed since loading, so the file has to be written by an explicit call.
    ASSERT_TRUE(m_sites->Save());
    std::ifstream in(Path(), std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(bytes.find("child"), std::string::npos);  // the child travels with its parent
}

}  // namespace
