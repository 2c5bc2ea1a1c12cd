/*
 * Turns a site's record and the default record into the flags one user's answer is scanned with.
 * Combine builds a SwitchGroup for each of three user selections, which tests the user once, then
 * reads every switch of that group through it. CContentFilterBuffer keeps the result, passing
 * pieces through unscanned when IsEmpty holds.
 */
#include "engine/rules/ContentRule.h"

#include <algorithm>

namespace {

// One group of switches: the selection they share, tested once.
class SwitchGroup {
  public:
    SwitchGroup(const CFilterSite* site, const CFilterSite& defaults, CUsersAndGroups CFilterSite::*selection,
                std::string_view user)
        : m_site(site), m_defaults(defaults) {
        // The selection falls back apart from the switches: a site's own switch may be tested
        // against the default rule's users.
        const CUsersAndGroups& own =
            site && !(site->*selection).m_useDefaultSelection ? site->*selection : defaults.*selection;
        m_applies = own.AppliesToUser(user, true);
    }

    bool On(int32_t CFilterSite::*field) const {
        // With the site at kAsDefault and the default at 1, the value becomes 1; a default that is
        // itself kAsDefault leaves the switch off.
        int32_t value = m_site ? m_site->*field : CFilterSite::kAsDefault;
        if (value == CFilterSite::kAsDefault) value = m_defaults.*field;
        return value == 1 && m_applies;
    }

  private:
    const CFilterSite* m_site;
    const CFilterSite& m_defaults;
    bool m_applies = false;
};

}  // namespace

bool ContentRule::AnyWords() const {
    return std::find(words.begin(), words.end(), true) != words.end();
}

bool ContentRule::IsEmpty() const {
    // A new scan flag must be added here, or a rule with only that flag on is never scanned.
    // automaticBan stays out because it acts only after a word list blocks.
    return !ads && !autoRefresh && !popups && !backgroundImages && !backgroundSound && !applets &&
           !javaScript && !vbScript && !AnyWords();
}

ContentRule ContentRule::Combine(const CFilterSite* site, const CFilterSite& defaults,
                                 std::string_view user) {
    ContentRule rule;
    SwitchGroup diversions(site, defaults, &CFilterSite::m_diversionUsers, user);
    rule.ads = diversions.On(&CFilterSite::m_advertisements);
    rule.autoRefresh = diversions.On(&CFilterSite::m_autoRefresh);
    rule.popups = diversions.On(&CFilterSite::m_popupWindows);
    rule.backgroundImages = diversions.On(&CFilterSite::m_backgroundImages);
    rule.backgroundSound = diversions.On(&CFilterSite::m_backgroundSound);
    SwitchGroup active(site, defaults, &CFilterSite::m_activeContentUsers, user);
    rule.applets = active.On(&CFilterSite::m_javaApplets);
    rule.javaScript = active.On(&CFilterSite::m_javaScript);
    rule.vbScript = active.On(&CFilterSite::m_vbScript);
    SwitchGroup meta(site, defaults, &CFilterSite::m_metaDescriptionUsers, user);
    rule.words[kSexWords] = meta.On(&CFilterSite::m_sex);
    rule.words[kDrugsWords] = meta.On(&CFilterSite::m_drugs);
    rule.words[kCrimeWords] = meta.On(&CFilterSite::m_crime);
    rule.words[kExtremeWords] = meta.On(&CFilterSite::m_extreme);
    rule.words[kHateSpeechWords] = meta.On(&CFilterSite::m_hateSpeech);
    rule.words[kSportsWords] = meta.On(&CFilterSite::m_sports);
    // No selection is tested here, and any nonzero value counts, not just 1.
    rule.automaticBan = defaults.m_automaticBan != 0;
    return rule;
}
