/*
 * Checks how CFilterSiteRules merges a site's own rule, the service's default rule and the asking
 * user into one ContentRule, and how rules are saved, renamed and sent out. A switch that a site
 * rule leaves as constructed is decided by the default rule, and user selections then settle whom
 * a set of switches applies to. The fixture supplies a fake group lookup, which the selections by
 * group depend on, and a temporary directory for the rule file.
 */
#include "engine/rules/FilterSiteRules.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/platform/TempRoot.h"

namespace {

bool TestGroups(std::string_view user, std::vector<std::string>& groups) {
    // The transparent std::less<> lets find take the string_view without building a string.
    static const std::map<std::string, std::vector<std::string>, std::less<>> kGroups = {
        {"kid", {"kids"}},
        {"parent", {"adults"}},
    };
    auto it = kGroups.find(user);
    if (it == kGroups.end()) return false;
    groups = it->second;
    return true;
}

class FilterSiteRulesTest : public ::testing::Test {
  protected:
    void SetUp() override { CUsersAndGroups::SetGroupLookup(TestGroups); }
    void TearDown() override { CUsersAndGroups::SetGroupLookup(nullptr); }
    std::string Path() const { return m_root.Path() + "/Brackenfold.FilterSites"; }

    // The switches stay as constructed, so the rule follows the default until a test sets some.
    static std::unique_ptr<CFilterSite> Rule(std::string site) {
        auto rule = std::make_unique<CFilterSite>();
        rule->m_site = std::move(site);
        return rule;
    }

    TempRoot m_root;
    CFilterSites m_service;  // the service's own default rule
};

// Compares field by field, so a switch added to ContentRule must be added here too or a difference
// in it goes unnoticed.
bool Same(const ContentRule& a, const ContentRule& b) {
    return a.ads == b.ads && a.autoRefresh == b.autoRefresh && a.popups == b.popups &&
           a.backgroundImages == b.backgroundImages && a.backgroundSound == b.backgroundSound &&
           a.applets == b.applets && a.javaScript == b.javaScript && a.vbScript == b.vbScript &&
           a.words == b.words && a.automaticBan == b.automaticBan;
}

TEST_F(FilterSiteRulesTest, AllTwoRuleEqualsTheDefault) {
    CFilterSite& defaults = m_service.m_default;
    defaults.m_javaScript = 1;
    defaults.m_popupWindows = 1;
    CFilterSiteRules rules("");
    rules.Add(Rule("Site.Test"));
    for (const char* user : {"", "kid", "parent"}) {
        ContentRule own = rules.Effective("site.test", defaults, user);
        ContentRule none = rules.Effective("other.test", defaults, user);
        EXPECT_TRUE(Same(own, none)) << user;
        // Equality alone would also hold for two blank results, so the expected switches are
        // checked as well.
        EXPECT_TRUE(own.ads && own.javaScript && own.popups && !own.vbScript);
        EXPECT_TRUE(own.words[kSexWords] && !own.words[kSportsWords]);
    }
}

TEST_F(FilterSiteRulesTest, SiteSwitchesOverTheDefaultOnlyForTheExactHost) {
    CFilterSiteRules rules("");
    auto rule = Rule("site.test");
    rule->m_advertisements = 0;
    rule->m_vbScript = 1;
    rule->m_sports = 1;
    rules.Add(std::move(rule));
    ContentRule own = rules.Effective("SITE.test", m_service.m_default, "");
    EXPECT_FALSE(own.ads);
    EXPECT_TRUE(own.vbScript);
    EXPECT_TRUE(own.words[kSportsWords]);
    // A subdomain does not inherit the rule: ads, switched off for site.test, are on again here by
    // the default.
    EXPECT_TRUE(rules.Effective("www.site.test", m_service.m_default, "").ads);
}

TEST_F(FilterSiteRulesTest, SelectionsPickTheUsers) {
    CFilterSiteRules rules("");
    // Scripts go for the kids' group only; word lists for the parent alone; ads by the default's
    // selection, which holds nobody but the kid.
    auto rule = Rule("site.test");
    rule->m_javaScript = 1;
    // Both fields are cleared so that neither everyone nor the default's selection applies and the
    // rule's own list decides.
    rule->m_activeContentUsers.m_everyone = 0;
    rule->m_activeContentUsers.m_useDefaultSelection = 0;
    rule->m_activeContentUsers.m_groups.AddGroup("kids");
    rule->m_metaDescriptionUsers.m_everyone = 0;
    rule->m_metaDescriptionUsers.m_useDefaultSelection = 0;
    rule->m_metaDescriptionUsers.m_users.AddGroup("parent");
    rules.Add(std::move(rule));
    CFilterSite& defaults = m_service.m_default;
    // The site rule leaves this selection alone and so follows the default's, which now holds just
    // the kid.
    defaults.m_diversionUsers.m_everyone = 0;
    defaults.m_diversionUsers.m_users.AddGroup("kid");
    struct {
        const char* user;
        bool scripts, words, ads;
    } cases[] = {
        {"kid", true, false, true},
        {"parent", false, true, false},
        {"", true, true, true},  // a client without a user counts as held
    };
    // Each column tests one selection: active content governs scripts, meta description the word
    // lists, diversion the ads. For the kid that gives scripts through the group, no word lists,
    // and ads through the default.
    for (const auto& c : cases) {
        ContentRule rule = rules.Effective("site.test", defaults, c.user);
        EXPECT_EQ(rule.javaScript, c.scripts) << c.user;
        EXPECT_EQ(rule.words[kSexWords], c.words) << c.user;
        EXPECT_EQ(rule.ads, c.ads) << c.user;
    }
}

TEST_F(FilterSiteRulesTest, SavedLoadedAndRenamed) {
    std::vector<std::pair<uint32_t, std::string>> sent;
    {
        CFilterSiteRules rules(Path());
        // Taking the first name needs a record with at least one user; the rule for other.test has
        // none but is not broadcast here.
        rules.SetBroadcast([&](uint32_t code, const CDVObject& record) {
            sent.emplace_back(
                code, static_cast<const CFilterSite&>(record).m_metaDescriptionUsers.m_users.GetNames()[0]);
        });
        auto rule = Rule("site.test");
        rule->m_metaDescriptionUsers.m_users.AddGroup("old");
        CFilterSite stored;
        rules.Add(std::move(rule), true, &stored);
        rules.Add(Rule("other.test"));
        rules.RenameUser("old", "new");
        rules.RenameUser("nobody", "x");
    }
    // One message in all: the two Add calls send nothing, nor does renaming a user whom no rule
    // names. The changed rule goes out under 55 and already carries the new name.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::pair<uint32_t, std::string>{55, "new"}));
    CFilterSiteRules again(Path());
    EXPECT_EQ(again.GetCount(), 2u);
    std::vector<std::string> names;
    // SendAll uses code 54 for each rule, unlike the 55 of a change. The rule is picked by its
    // site, so the order of sending does not matter.
    again.SendAll([&](uint32_t code, const CDVObject& record) {
        EXPECT_EQ(code, 54u);
        const auto& rule = static_cast<const CFilterSite&>(record);
        if (rule.m_site == "site.test") names = rule.m_metaDescriptionUsers.m_users.GetNames();
    });
    EXPECT_EQ(names, std::vector<std::string>{"new"});
}

}  // namespace
