/*
 * Tests the ad site database: its file format, its changes and how it decides that a link is an
 * ad. Constructing a CAdSites loads the file at its path and a change is written back at once, so
 * tests inspect the file or build a second object on it. Questions are answered by the database
 * itself or by a view taken from it, which later changes leave alone. The header set by SetDefault
 * is the entry consulted when a host's own entry does not settle the matter.
 */
#include "engine/rules/AdSites.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <fstream>

#include "platform/File.h"
#include "tests/platform/TempRoot.h"
#include "tests/shared/RecordImage.h"

namespace {

std::unique_ptr<CAdSite> Entry(std::string site, std::vector<std::string> fragments, int32_t exclusive = 0,
                               int32_t redirects = 0) {
    auto entry = std::make_unique<CAdSite>();
    entry->m_site = std::move(site);
    entry->m_fragments = std::move(fragments);
    entry->m_exclusive = exclusive;
    entry->m_redirectsAreAds = redirects;
    return entry;
}

// A database file as another installation writes it: schema 2 carries the date after the count,
// schema 1 carries none.
std::string FileOfSchema(int32_t schema, uint32_t date) {
    // The header comes first, then the number of entries, the date from schema 2 on, and the
    // entries. The second number of a record is its identity, here 9 and 10. After the two strings
    // come the exclusive flag, the redirect flag and the count of fragments.
    ImageWriter w;
    w << schema;
    w << uint32_t{1} << uint32_t{9} << int32_t{1} << ""
      << "header" << int32_t{0} << int32_t{0} << int32_t{1} << "/banners/";
    w << int32_t{1};
    if (schema >= 2) w << date;
    w << uint32_t{1} << uint32_t{10} << int32_t{1} << "ads.test"
      << "" << int32_t{1} << int32_t{0} << int32_t{1} << "/x/";
    return w.Bytes();
}

class AdSitesTest : public ::testing::Test {
  protected:
    std::string Path() const { return m_root.Path() + "/Brackenfold.AdSites"; }
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // a test loads it. Earlier contents are replaced.
    void Write(const std::string& bytes) const { std::ofstream(Path(), std::ios::binary) << bytes; }

    TempRoot m_root;
};

TEST_F(AdSitesTest, FilesOfBothSchemasLoad) {
    Write(FileOfSchema(2, 1234567890));
    {
        CAdSites ads(Path());
        EXPECT_EQ(ads.GetDate().GetTime(), 1234567890);
        EXPECT_EQ(ads.GetCount(), 1u);
        CAdSite header;
        ads.GetDefault(header);
        EXPECT_EQ(header.m_description, "header");
        EXPECT_TRUE(ads.IsAd("://www.ads.test", "/x/1.gif"));
    }
    Write(FileOfSchema(1, 0));
    // Schema 1 has no date to read, so the modification time takes its place. It has to be set
    // after Write, which would otherwise move it to the present.
    struct utimbuf times {
        1000000000, 1000000000
    };
    ASSERT_EQ(utime(Path().c_str(), &times), 0);
    CAdSites ads(Path());
    EXPECT_EQ(ads.GetDate().GetTime(), 1000000000);  // the file's modification time
    EXPECT_EQ(ads.GetCount(), 1u);
    EXPECT_TRUE(ads.IsAd("://ads.test", "/x/"));
}

TEST_F(AdSitesTest, SavesSchemaTwoAndLoadsItBack) {
    {
        CAdSites ads(Path());
        CAdSite header;
        header.m_fragments = {"/banners/"};
        header.m_description = "header";
        ads.SetDefault(header, nullptr);
        CAdSite stored;
        ads.Add(Entry("ads.test", {"/x/"}, 1), true, &stored);
        EXPECT_EQ(stored.m_site, "ads.test");
        ads.SetDate(CTime(1234567890));
    }
    std::string bytes = Slurp(Path());
    std::string expected = FileOfSchema(2, 1234567890);
    // Identities are the engine's own: compare around them.
    ASSERT_EQ(bytes.size(), expected.size());
    // Strings have a one-byte length, so the header ends at 46, the count at 50, the date at 54,
    // and the entry's identity fills bytes 58 to 61. The header's identity fills 8 to 11. The
    // three comparisons therefore cover 0 to 7, 12 to 57 and 62 to the end.
    EXPECT_EQ(bytes.substr(0, 8), expected.substr(0, 8));
    EXPECT_EQ(bytes.substr(12, 46), expected.substr(12, 46));
    EXPECT_EQ(bytes.substr(62), expected.substr(62));
}

TEST_F(AdSitesTest, TruncatedFileFallsBackToItsBackup) {
    {
        CAdSites ads(Path());
        ads.Add(Entry("one.test", {"/a/"}));
        ads.Add(Entry("two.test", {"/b/"}));  // the first image becomes the backup
    }
    std::string good = Slurp(Path());
    // The cut falls inside the last fragment, "/b/", so the file breaks off after everything
    // before it has been readable.
    Write(good.substr(0, good.size() - 2));
    CAdSites ads(Path());
    // The backup holds the state before the last change, so two.test is lost and one.test remains.
    // The unreadable file is kept beside it under the name ending in .Bad.
    EXPECT_EQ(ads.GetCount(), 1u);
    EXPECT_TRUE(ads.IsAd("://one.test", "/a/"));
    EXPECT_TRUE(CFile::Exists(Path() + ".Bad"));
}

TEST_F(AdSitesTest, ChangesFindEntriesByIdentity) {
    CAdSites ads(Path());
    CAdSite stored;
    ads.Add(Entry("ads.test", {"/x/"}), true, &stored);
    // The copy takes over the identity that Add gave the stored entry. Modify and Remove go by it,
    // so the fragments may differ from those in the database.
    CAdSite change(stored);
    change.m_fragments = {"/y/"};
    CAdSite changed;
    ASSERT_TRUE(ads.Modify(change, &changed));
    EXPECT_EQ(changed.m_fragments, std::vector<std::string>{"/y/"});
    std::vector<uint32_t> codes;
    ads.SendAll([&](uint32_t code, const CDVObject&) { codes.push_back(code); });
    EXPECT_EQ(codes, std::vector<uint32_t>{59});
    uint32_t id = 0;
    ASSERT_TRUE(ads.Remove(change, &id));
    EXPECT_EQ(id, stored.GetId());
    EXPECT_FALSE(ads.Remove(change, &id));
    // A second object reads the file while the first still exists, so the removal must already
    // have been saved.
    EXPECT_EQ(CAdSites(Path()).GetCount(), 0u);
}

// A scan under way keeps the database it began with; the next one sees every change.
TEST_F(AdSitesTest, ViewStaysAsTakenWhileTheDatabaseChanges) {
    CAdSites ads("");
    CAdSite stored;
    ads.Add(Entry("ads.test", {"/x/"}), true, &stored);
    // Sharing ownership keeps this view alive and unchanged however often the database replaces
    // its current one.
    std::shared_ptr<const CAdSitesView> before = ads.View();
    CAdSite change(stored);
    change.m_fragments = {"/y/"};
    ASSERT_TRUE(ads.Modify(change, nullptr));
    CAdSite header;
    header.m_fragments = {"/z/"};
    ads.SetDefault(header, nullptr);
    ads.Add(Entry("more.test", {"/m/"}));
    struct {
        const char* host;
        const char* address;
        bool before, after;
    } cases[] = {
        {"://ads.test", "/x/", true, false},
        {"://ads.test", "/y/", false, true},
        {"://plain.test", "/z/", false, true},
        {"://more.test", "/m/", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(before->IsAd(c.host, c.address), c.before) << c.host << " " << c.address;
        // View() is called again for each question, so it gives the state after the changes, while
        // before still answers from the old one.
        EXPECT_EQ(ads.View()->IsAd(c.host, c.address), c.after) << c.host << " " << c.address;
    }
    ASSERT_TRUE(ads.Remove(change, nullptr));
    EXPECT_FALSE(ads.IsAd("://ads.test", "/y/"));
    EXPECT_TRUE(before->IsAd("://ads.test", "/x/"));
}

TEST_F(AdSitesTest, IsAd) {
    CAdSites ads("");
    CAdSite header;
    // The empty fragment occurs in any address and has to be skipped, or every link the header is
    // asked about would be an ad.
    header.m_fragments = {"doubleclick", ""};
    ads.SetDefault(header, nullptr);
    ads.Add(Entry("ads.test", {"/x/"}, 0, 1));
    ads.Add(Entry("only.test", {"/only/"}, 1));
    // An empty site is a suffix of any host. If it were not passed over, its exclusive flag would
    // also keep the header from being asked, and doubleclick.example would no longer be found.
    ads.Add(Entry("", {"/nameless/"}, 1));
    // For ads.test and /doubleclick/ the entry's own fragment and its redirect test both fail,
    // then the header matches. only.test is exclusive, so the same address stops at its entry and
    // is no ad.
    struct {
        const char* host;
        const char* address;
        bool ad;
    } cases[] = {
        {"://www.ads.test", "/x/1.gif", true},
        {"://badads.test", "/X/1.gif", true},  // a suffix without a dot before it
        {"://ads.test", "/go?to=http://elsewhere", true},
        {"://ads.test", "http://elsewhere", false},  // at the first character it is no redirect
        {"://ads.test", "/page", false},
        {"://ads.test", "/doubleclick/", true},  // not exclusive: the header asks next
        {"://only.test", "/doubleclick/", false},
        {"://only.test", "/only/", true},
        {"://doubleclick.example", "/page", true},  // the header also reads the host
        {"://plain.example", "/page", false},       // neither the empty fragment nor the nameless entry
        {"://plain.example", "/nameless/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ads.IsAd(c.host, c.address), c.ad) << c.host << " " << c.address;
}

// The scanner asks a link without a host of the page's host and of none at once: every pair of an
// entry kind (own fragments, redirects, exclusive, listed by the header, none) must answer as the
// two questions asked apart.
TEST_F(AdSitesTest, IsAdOnEitherAnswersAsBothAskedApart) {
    CAdSites ads("");
    CAdSite header;
    header.m_fragments = {"doubleclick"};
    ads.SetDefault(header, nullptr);
    ads.Add(Entry("ads.test", {"/x/"}, 0, 1));
    ads.Add(Entry("only.test", {"/only/"}, 1));
    std::shared_ptr<const CAdSitesView> view = ads.View();
    const char* hosts[] = {"://", "://ads.test", "://only.test", "://doubleclick.example",
                           "://plain.example"};
    const char* addresses[] = {"/x/1.gif", "/only/", "/doubleclick/", "/go?to=http://elsewhere", "/page"};
    // One exclusive host must not silence the header for the other. With only.test, plain.example
    // and /doubleclick/, the first says no and the second reaches the header and says yes, so the
    // joint answer is yes.
    for (const char* first : hosts)
        for (const char* second : hosts)
            for (const char* address : addresses)
                EXPECT_EQ(view->IsAdOnEither(view->ForHost(first), view->ForHost(second), address),
                          view->IsAd(first, address) || view->IsAd(second, address))
                    << first << " " << second << " " << address;
}

}  // namespace
