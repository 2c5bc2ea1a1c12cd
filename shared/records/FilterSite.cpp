/*
 * Writes a site rule with all its switches and its four user selections, and loads images of older
 * schemas by reading only the values each of them holds.
 */
#include "shared/records/FilterSite.h"

IMPLEMENT_SERIAL(CFilterSite, CDVObject, 1)

void CFilterSite::Serialize(CArchive& ar) {
    CDVObject::Serialize(ar);
    CUsersAndGroups* selections[] = {&m_diversionUsers, &m_furtherUsers, &m_activeContentUsers,
                                     &m_metaDescriptionUsers};
    if (ar.IsStoring()) {
        ar << kSchema << m_site << m_description << m_advertisements << m_animations << m_autoRefresh
           << m_popupWindows << m_backgroundImages << m_backgroundSound << m_further1 << m_further2
           << m_javaApplets << m_javaScript << m_vbScript << m_sex << m_crime << m_drugs << m_extreme
           << m_hateSpeech << m_sports << m_automaticBan << m_furtherFlag;
        for (CUsersAndGroups* users : selections)
            users->Serialize(ar);
        return;
    }
    uint32_t schema;
    ar >> schema >> m_site >> m_description >> m_advertisements >> m_animations >> m_autoRefresh >>
        m_popupWindows >> m_backgroundImages >> m_backgroundSound >> m_further1 >> m_further2 >>
        m_javaApplets >> m_javaScript >> m_vbScript;
    if (schema >= 2) ar >> m_sex >> m_crime >> m_drugs >> m_extreme >> m_hateSpeech;
    // The tests follow the order of the image, not of the schema numbers: sports came with schema
    // 6 but lies before the ban of schema 3, so a schema 4 image goes from hate speech straight to
    // the ban.
    if (schema >= 6) ar >> m_sports;
    if (schema >= 3) ar >> m_automaticBan;
    if (schema >= 4) ar >> m_furtherFlag;
    if (schema >= 5) {
        for (CUsersAndGroups* users : selections)
            users->Serialize(ar);
    }
    // The cached answers belonged to the selections held before the load.
    m_diversionAnswer = m_furtherAnswer = m_activeContentAnswer = m_metaDescriptionAnswer = -1;
}
