// A content-filter rule for one site (or, as the default rule, for all sites): which kinds of page
// content the HTTP proxy strips and which word lists block a page, each switch 0 off, 1 on or 2 the
// same as the default rule, with the users each group of switches applies to.
#pragma once

#include <cstdint>
#include <string>

#include "shared/records/DVObject.h"
#include "shared/records/UsersAndGroups.h"

class CFilterSite : public CDVObject {
    DECLARE_SERIAL(CFilterSite)
  public:
    static constexpr uint32_t kSchema = 6;
    static constexpr int32_t kAsDefault = 2;

    CFilterSite() = default;
    CFilterSite(const CFilterSite& source) : CDVObject() { CopyFrom(source); }

    void Serialize(CArchive& ar) override;

    std::string m_site;
    std::string m_description;
    int32_t m_advertisements = kAsDefault;
    int32_t m_animations = kAsDefault;
    int32_t m_autoRefresh = kAsDefault;
    int32_t m_popupWindows = kAsDefault;
    int32_t m_backgroundImages = kAsDefault;
    int32_t m_backgroundSound = kAsDefault;
    CUsersAndGroups m_diversionUsers{1};
    int32_t m_diversionAnswer = -1;  // the selection test's cached result; not stored
    int32_t m_further1 = kAsDefault;
    int32_t m_further2 = kAsDefault;
    CUsersAndGroups m_furtherUsers{1};
    int32_t m_furtherAnswer = -1;
    int32_t m_javaApplets = kAsDefault;
    int32_t m_javaScript = kAsDefault;
    int32_t m_vbScript = kAsDefault;
    CUsersAndGroups m_activeContentUsers{1};
    int32_t m_activeContentAnswer = -1;
    int32_t m_sex = kAsDefault;
    int32_t m_crime = kAsDefault;
    int32_t m_drugs = kAsDefault;
    int32_t m_extreme = kAsDefault;
    int32_t m_hateSpeech = kAsDefault;
    int32_t m_sports = kAsDefault;
    int32_t m_automaticBan = 0;
    int32_t m_furtherFlag = 0;
    CUsersAndGroups m_metaDescriptionUsers{1};
    int32_t m_metaDescriptionAnswer = -1;
};
