// The site lists' rows and order without a display: the ad sites, filter sites and the four lists of
// CSite records.
#include "admin/core/SiteListRules.h"

#include <gtest/gtest.h>

#include "admin/core/UpdateHints.h"
#include "shared/records/AdSite.h"
#include "shared/records/FilterSite.h"
#include "shared/records/Site.h"

namespace {

using Kind = CDVSiteList::Kind;

// The strings come by value and are moved in, so a literal or a temporary is not copied a second
// time. The record's other fields keep the values its constructor gave them.
CSite MakeSite(std::string name, std::string address, std::string description) {
    CSite site;
    site.m_name = std::move(name);
    site.m_address = std::move(address);
    site.m_description = std::move(description);
    return site;
}

// Cuts a comparison's result down to -1, 0 or 1, so that the tables fix only the direction of an
// order. A Compare returning 7 gives 1 - 0 = 1, one returning -3 gives 0 - 1 = -1.
int Sign(int r) {
    return (r > 0) - (r < 0);
}

TEST(SiteListRules, EachListsNamesHintsAndImages) {
    // A row ties a kind to its list name, its three hint codes and its image index. The four must
    // agree: hints swapped between two kinds would announce a change to the wrong list.
    struct Case {
        Kind kind;
        const char* listName;
        ListHints hints;
        int32_t image;
    } cases[] = {
        {Kind::kBanned,
         "Banned Sites List",
         {HINT_BANNED_ADDED, HINT_BANNED_DELETED, HINT_BANNED_CHANGED},
         0},
        {Kind::kApproved,
         "Approved Sites List",
         {HINT_APPROVED_ADDED, HINT_APPROVED_DELETED, HINT_APPROVED_CHANGED},
         1},
        {Kind::kDontCache,
         "Dont Cache Sites List",
         {HINT_DONT_CACHE_ADDED, HINT_DONT_CACHE_DELETED, HINT_DONT_CACHE_CHANGED},
         2},
        {Kind::kDontPrefetch,
         "Dont Prefetch Sites List",
         {HINT_DONT_PREFETCH_ADDED, HINT_DONT_PREFETCH_DELETED, HINT_DONT_PREFETCH_CHANGED},
         3},
    };
    // One record serves the four kinds, so a difference in the results can come only from the kind
    // given to the rules.
    CSite site = MakeSite("n", "a", "d");
    for (const Case& c : cases) {
        CSiteListRules rules(c.kind);
        EXPECT_STREQ(rules.ListName(), c.listName);
        EXPECT_EQ(rules.Hints().added, c.hints.added);
        EXPECT_EQ(rules.Hints().removed, c.hints.removed);
        EXPECT_EQ(rules.Hints().changed, c.hints.changed);
        EXPECT_EQ(rules.Image(site, 0), c.image);  // the list's kind, whatever the record says
        // Only column 0 carries an image; -1 is the answer for a column without one.
        EXPECT_EQ(rules.Image(site, 1), -1);
    }
    // Ad sites and filter sites share one rules class, and the value given to its constructor
    // picks the name and hints.
    CNamedSiteListRules ads(CNamedSiteListRules::Records::kAdSites);
    CNamedSiteListRules filters(CNamedSiteListRules::Records::kFilterSites);
    EXPECT_STREQ(ads.ListName(), "Ad Sites List");
    EXPECT_EQ(ads.Hints().added, HINT_AD_SITE_ADDED);
    EXPECT_STREQ(filters.ListName(), "Filter Sites List");
    EXPECT_EQ(filters.Hints().removed, HINT_FILTER_SITE_DELETED);
}

// Descriptions go on one line in the site lists only.
TEST(SiteListRules, RowTexts) {
    CSiteListRules sites(Kind::kBanned);
    // The description holds both a CR LF pair and a lone LF. The pair must become one space, not
    // two, for the text to read "line one line two three".
    CSite site = MakeSite("Ads", "ads.test", "line one\r\nline two\nthree");
    EXPECT_EQ(sites.Text(site, CSiteListRules::kName), "Ads");
    EXPECT_EQ(sites.Text(site, CSiteListRules::kAddress), "ads.test");
    EXPECT_EQ(sites.Text(site, CSiteListRules::kDescription), "line one line two three");

    CAdSite ad;
    ad.m_site = "ads.test";
    ad.m_description = "two\r\nlines";
    CNamedSiteListRules ads(CNamedSiteListRules::Records::kAdSites);
    EXPECT_EQ(ads.Text(ad, CNamedSiteListRules::kName), "ads.test");
    // The same kind of text as above comes back with its CR LF intact, because the named lists do
    // not flatten descriptions.
    EXPECT_EQ(ads.Text(ad, CNamedSiteListRules::kDescription), "two\r\nlines");

    CFilterSite filter;
    filter.m_site = "f.test";
    filter.m_description = "why";
    CNamedSiteListRules filters(CNamedSiteListRules::Records::kFilterSites);
    EXPECT_EQ(filters.Text(filter, CNamedSiteListRules::kName), "f.test");
    EXPECT_EQ(filters.Text(filter, CNamedSiteListRules::kDescription), "why");
}

// Compare ignores case, and a tie in the address or description column is settled by name.
// "X.test" and "x.TEST" tie, so "b" against "a" gives 1. Only when the names tie too, as with
// "same" and "SAME", is the result 0.
TEST(SiteListRules, SiteOrderFallsBackToNames) {
    CSiteListRules rules(Kind::kApproved);
    struct Case {
        CSite a, b;
        int column;
        int sign;
    } cases[] = {
        {MakeSite("b", "x", ""), MakeSite("A", "y", ""), CSiteListRules::kName, 1},
        {MakeSite("b", "X.test", ""), MakeSite("a", "x.TEST", ""), CSiteListRules::kAddress, 1},  // tie
        {MakeSite("a", "b.test", ""), MakeSite("z", "a.test", ""), CSiteListRules::kAddress, 1},
        {MakeSite("a", "", "Same"), MakeSite("b", "", "same"), CSiteListRules::kDescription, -1},
        {MakeSite("a", "", "z"), MakeSite("b", "", "y"), CSiteListRules::kDescription, 1},
        {MakeSite("same", "", ""), MakeSite("SAME", "", ""), CSiteListRules::kName, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.m_name + " " + c.b.m_name);
        EXPECT_EQ(Sign(rules.Compare(c.a, c.b, c.column)), c.sign);
        // Swapping the records must flip the sign, and a tie must stay a tie. A sort needs this,
        // since it may ask about a pair in either order.
        EXPECT_EQ(Sign(rules.Compare(c.b, c.a, c.column)), -c.sign);
    }
}

TEST(SiteListRules, AdSiteOrder) {
    auto make = [](std::string site, std::string description) {
        auto ad = std::make_unique<CAdSite>();
        ad->m_site = std::move(site);
        ad->m_description = std::move(description);
        return ad;
    };
    CNamedSiteListRules rules(CNamedSiteListRules::Records::kAdSites);
    // The unique_ptr members make a row movable but not copyable, so the loop below has to take
    // its rows by reference.
    struct Case {
        std::unique_ptr<CAdSite> a, b;
        int column;
        int sign;
    };
    // The first two rows hold the same pair: by name "b.test" comes after "A.test", by description
    // "a" comes before "b". The column alone turns the sign.
    Case cases[] = {
        {make("b.test", "a"), make("A.test", "b"), CNamedSiteListRules::kName, 1},
        {make("b.test", "a"), make("A.test", "b"), CNamedSiteListRules::kDescription, -1},
        {make("b.test", "Same"), make("a.test", "same"), CNamedSiteListRules::kDescription, 1},  // tie
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sign(rules.Compare(*c.a, *c.b, c.column)), c.sign);
        EXPECT_EQ(Sign(rules.Compare(*c.b, *c.a, c.column)), -c.sign);
    }
}

}  // namespace
