/*
 * Builds the default rule that the rules of single sites can refer to, and moves it together with
 * them as one image: schema, default rule, then the array of rules.
 */
#include "shared/records/FilterSites.h"

CFilterSites::CFilterSites() {
    // Switches here are 0 or 1 only: a 2 would refer the default rule to itself.
    CFilterSite& d = m_default;
    d.m_advertisements = 1;
    d.m_animations = d.m_autoRefresh = d.m_popupWindows = d.m_backgroundImages = d.m_backgroundSound = 0;
    d.m_further1 = d.m_further2 = 0;
    d.m_javaApplets = d.m_javaScript = d.m_vbScript = 0;
    d.m_sex = d.m_crime = d.m_drugs = d.m_extreme = d.m_hateSpeech = 1;
    d.m_sports = 0;
    for (CUsersAndGroups* users :
         {&d.m_diversionUsers, &d.m_furtherUsers, &d.m_activeContentUsers, &d.m_metaDescriptionUsers})
        users->m_useDefaultSelection = 0;
}

void CFilterSites::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << kSchema;
        m_default.Serialize(ar);
        ar.WriteEmbeddedArray(m_rules);
        return;
    }
    uint32_t schema;
    ar >> schema;
    ar.LoadObject(m_default);
    ar.ReadEmbeddedArray(m_rules);
}
