// The ad lists the ad database view imports: the readers of the two text formats, the merge of
// global strings, what a listed site does to the engine's ad sites, and the typed ad-site name.
#include "admin/core/AdImport.h"

#include <gtest/gtest.h>

#include "shared/records/AdSitesImage.h"
#include "shared/records/ConfigCodes.h"

using namespace adimport;
using Strings = std::vector<std::string>;

namespace {

// Builds an engine-side site record. `skipGlobals` lands in `m_exclusive`, and the fixed
// description is a marker: it can reach an update only if the update was made from this record.
// The result is typed as the base class because the engine's list holds `CDVObject` pointers.
std::shared_ptr<CDVObject> Site(const std::string& name, Strings strings, int32_t skipGlobals = 0) {
    auto site = std::make_shared<CAdSite>();
    site->m_site = name;
    site->m_description = "kept";
    site->m_fragments = std::move(strings);
    site->m_exclusive = skipGlobals;
    return site;
}

// The format is chosen by text found in the path, case aside, not by the last extension alone:
// "x.AdSites.txt" also ends like a plain list, yet counts as an ad-sites file. A path with no
// known text falls back to the section list.
TEST(AdImport, FormatByTextInThePath) {
    struct Case {
        const char* path;
        Format format;
    } cases[] = {
        {"/tmp/Brackenfold.AdSites", Format::kAdSites}, {"/tmp/dalvanto.adsites", Format::kAdSites},
        {"/tmp/x.AdSites.txt", Format::kAdSites},  // tested first
        {"/tmp/list.TXT", Format::kPlainList},          {"/tmp/list.text", Format::kPlainList},
        {"/tmp/AdFilter.lst", Format::kSectionList},    {"/tmp/noextension", Format::kSectionList},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatOf(c.path), c.format) << c.path;
}

// One string per line, trimmed at both ends. Lines left blank by the trimming give no string, and
// a last line without a line end still counts.
TEST(AdImport, PlainListLines) {
    struct Case {
        const char* text;
        Strings strings;
    } cases[] = {
        {"ads\nbanner\n", {"ads", "banner"}},
        {"ads\r\nbanner\r\n", {"ads", "banner"}},  // CR LF
        {"  ads \t\n\n\r\n   \nbanner", {"ads", "banner"}},
        {"/a b/\n", {"/a b/"}},  // blanks inside stay
        {"", {}},
        {"\r\n\n", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadPlainList(c.text), c.strings) << c.text;
}

// A section is a name up to the colon, then strings separated by blanks. A backslash at the end of
// a line joins the next one, whether or not a blank stands before it, and inside such a
// continuation a colon starts no section: "b.test:" stays a string, colon included. A comment line
// yields nothing even when it holds a colon.
TEST(AdImport, SectionListSections) {
    struct Case {
        const char* what;
        const char* text;
        std::vector<std::pair<std::string, Strings>> sections;
    } cases[] = {
        {"one line", "ads.test: /x/ /y/\n", {{"ads.test", {"/x/", "/y/"}}}},
        {"continued", "ads.test: /x/ \\\n   /y/\n", {{"ads.test", {"/x/", "/y/"}}}},
        {"continued, CR LF",
         "ads.test: /x/\\\r\n/y/\r\n*: ad\r\n",
         {{"ads.test", {"/x/", "/y/"}}, {"*", {"ad"}}}},
        {"comments and blanks", "# note: not a section\n\n*: /ads/\n", {{"*", {"/ads/"}}}},
        {"no colon outside a section", "stray words\nads.test:/x/\n", {{"ads.test", {"/x/"}}}},
        {"a colon in a continued line is a string",
         "a.test: one\\\nb.test: two\n",
         {{"a.test", {"one", "b.test:", "two"}}}},
        {"empty section", "a.test:\n", {{"a.test", {}}}},
        {"continued at the end", "a.test: x\\", {{"a.test", {"x"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Section> read = ReadSectionList(c.text);
        // Must stop the test on a mismatch, since the loop below indexes the expected sections by
        // the count that was read.
        ASSERT_EQ(read.size(), c.sections.size());
        for (size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i].name, c.sections[i].first);
            EXPECT_EQ(read[i].strings, c.sections[i].second);
        }
    }
}

// An incoming string is dropped when it contains, case aside, a string already listed, because the
// shorter one matches wherever the longer would. With "ads" listed, "banner-ads" and "ADS" go and
// "/img/" stays. It does not work backwards: a new "ads" leaves an older "banner-ads" in place.
// The result tells whether anything was appended.
TEST(AdImport, MergeKeepsOutWhatHoldsAKnownString) {
    struct Case {
        Strings list, incoming, merged;
        bool appended;
    } cases[] = {
        {{"ads"}, {"banner-ads", "ADS", "/img/"}, {"ads", "/img/"}, true},
        {{"banner-ads"}, {"ads"}, {"banner-ads", "ads"}, true},  // the shorter one is new
        {{}, {"a", "ab", "b"}, {"a", "b"}, true},                // the ones just appended count
        {{"x", "y"}, {"x", "y"}, {"x", "y"}, false},
    };
    for (Case& c : cases) {
        Strings list = c.list;
        EXPECT_EQ(MergeGlobalStrings(list, c.incoming), c.appended);
        EXPECT_EQ(list, c.merged);
    }
}

// PlanImport extends `globals` in place, so the second call meets each string of the file as
// already known and must report no change.
TEST(AdImport, TheSameTextFileTwiceAddsNothing) {
    const char* text = "ads\r\n/banners/\nclick\n";
    Strings globals{"tracker"};
    std::vector<Section> sections{{"*", ReadPlainList(text)}};
    EXPECT_TRUE(PlanImport(globals, sections, {}).globalsChanged);
    Strings once = globals;
    EXPECT_FALSE(PlanImport(globals, sections, {}).globalsChanged);
    EXPECT_EQ(globals, once);
}

// Site names match case aside, but a site's strings are compared exactly, unlike global strings:
// "/A/" is new beside "/a/". The words skip-globals and sub-http, in either case, set fields and
// never become fragments. An empty result means the engine has nothing to be told.
TEST(AdImport, SitesNewAndKnown) {
    std::vector<std::shared_ptr<CDVObject>> engine{Site("Known.test", {"/a/"})};
    engine.front()->SetId(77);
    struct Case {
        const char* what;
        std::string name;
        Strings strings;
        bool sent;
        int32_t code;
        Strings fragments;
        int32_t skipGlobals, subHttp;
    } cases[] = {
        {"new, switches as words",
         "new.test",
         {"skip-globals", "/x/", "SUB-HTTP", "/y/"},
         true,
         CFG_ADD_AD_SITE,
         {"/x/", "/y/"},
         1,
         1},
        {"known, case aside",
         "known.TEST",
         {"/a/", "/b/", "/b/"},
         true,
         CFG_MODIFY_AD_SITE,
         {"/a/", "/b/"},
         0,
         0},
        {"known, nothing new", "known.test", {"/a/"}, false, 0, {}, 0, 0},
        {"known, exact comparison", "known.test", {"/A/"}, true, CFG_MODIFY_AD_SITE, {"/a/", "/A/"}, 0, 0},
        {"known gains a switch", "known.test", {"skip-globals"}, true, CFG_MODIFY_AD_SITE, {"/a/"}, 1, 0},
        {"new without strings", "bare.test", {}, true, CFG_ADD_AD_SITE, {}, 0, 0},
    };
    // The cases share one engine list, so ApplySite has to change a copy. If it wrote through, the
    // "/b/" and "/A/" of earlier cases would show up in the fragments of "known gains a switch",
    // which expects "/a/" alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<SiteUpdate> update = ApplySite(engine, c.name, c.strings);
        ASSERT_EQ(update.has_value(), c.sent);
        if (!update) continue;
        EXPECT_EQ(update->code, c.code);
        EXPECT_EQ(update->site.m_fragments, c.fragments);
        EXPECT_EQ(update->site.m_exclusive, c.skipGlobals);
        EXPECT_EQ(update->site.m_redirectsAreAds, c.subHttp);
        // A change keeps the id, the description and the engine's own spelling of the name,
        // although the list wrote "known.TEST". A new site takes its name as the list spells it.
        if (c.code == CFG_MODIFY_AD_SITE) {
            EXPECT_EQ(update->site.GetId(), 77u);  // the engine's record is the one changed
            EXPECT_EQ(update->site.m_description, "kept");
            EXPECT_EQ(update->site.m_site, "Known.test");
        } else {
            EXPECT_EQ(update->site.m_site, c.name);
        }
    }
    EXPECT_EQ(static_cast<CAdSite&>(*engine.front()).m_fragments, Strings{"/a/"});  // untouched
}

// Both "*" sections feed the globals, where "banner-ads" is dropped because it holds "ads".
// "NEW.test" joins "new.test" under the first spelling, so one add is sent instead of two for the
// same site. The section without a name is ignored.
TEST(AdImport, SectionsOfOneNameMakeOneSite) {
    const char* text =
        "*: ads\n"
        "new.test: skip-globals /x/ \\\n"
        "   /y/\n"
        "NEW.test: /z/\n"
        ": nameless\n"
        "*: banner-ads /img/\n";
    Strings globals;
    ImportPlan plan = PlanImport(globals, ReadSectionList(text), {});
    EXPECT_TRUE(plan.globalsChanged);
    EXPECT_EQ(globals, (Strings{"ads", "/img/"}));
    ASSERT_EQ(plan.sites.size(), 1u);
    EXPECT_EQ(plan.sites[0].code, CFG_ADD_AD_SITE);
    EXPECT_EQ(plan.sites[0].site.m_site, "new.test");
    EXPECT_EQ(plan.sites[0].site.m_exclusive, 1);
    EXPECT_EQ(plan.sites[0].site.m_fragments, (Strings{"/x/", "/y/", "/z/"}));
}

// The header's strings act as a "*" section, so the known "/ads/" changes nothing. A site's two
// switches have to survive the conversion to sections and come out as fields again, not as
// fragments.
TEST(AdImport, AdSitesFileAsSections) {
    CAdSitesImage image;
    image.header.m_fragments = {"/ads/"};
    image.sites.push_back(std::static_pointer_cast<CAdSite>(Site("a.test", {"/x/"}, 1)));
    image.sites.back()->m_redirectsAreAds = 1;
    Strings globals{"/ads/"};
    ImportPlan plan = PlanImport(globals, SectionsOf(image), {});
    EXPECT_FALSE(plan.globalsChanged);
    ASSERT_EQ(plan.sites.size(), 1u);
    EXPECT_EQ(plan.sites[0].site.m_fragments, Strings{"/x/"});
    EXPECT_EQ(plan.sites[0].site.m_exclusive, 1);
    EXPECT_EQ(plan.sites[0].site.m_redirectsAreAds, 1);
}

// Text through the first "://" is cut off, then the name runs to the first slash and the path
// starts with that slash. The path is empty when there is no slash, which keeps "ads.test" and
// "ads.test/" apart. Case is preserved.
TEST(AdImport, TypedAdSiteName) {
    struct Case {
        const char* typed;
        const char* name;
        const char* path;
    } cases[] = {
        {"http://www.ads.test/banners/x.gif", "www.ads.test", "/banners/x.gif"},
        {"HTTPS://Ads.Test", "Ads.Test", ""},
        {"ads.test/", "ads.test", "/"},
        {"ads.test", "ads.test", ""},
        {"a.test/b://c", "c", ""},  // everything to the first "://" goes first
        {"", "", ""},
    };
    for (const Case& c : cases) {
        TypedAdSite typed = SplitAdSiteName(c.typed);
        EXPECT_EQ(typed.name, c.name) << c.typed;
        EXPECT_EQ(typed.path, c.path) << c.typed;
    }
}

}  // namespace
