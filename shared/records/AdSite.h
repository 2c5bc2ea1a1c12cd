// One entry of the ad database: a host suffix and the address fragments that mark advertisements
// on it. The database's header entry is one too; its fragments hold for every host.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shared/records/DVObject.h"

class CAdSite : public CDVObject {
    DECLARE_SERIAL(CAdSite)
  public:
    static constexpr int32_t kSchema = 1;

    CAdSite() = default;
    CAdSite(const CAdSite& source) : CDVObject() { CopyFrom(source); }

    void Serialize(CArchive& ar) override;

    // True when a fragment occurs in the text, letter case aside. Empty fragments (blank lines of an
    // imported list) would occur in every address and are passed over.
    bool Matches(std::string_view text) const;

    std::string m_site;
    std::string m_description;
    // When the entry's own fragments do not match, the address is no advertisement.
    int32_t m_exclusive = 0;
    // An address that carries "http://" after its first character is an advertisement.
    int32_t m_redirectsAreAds = 0;
    std::vector<std::string> m_fragments;
};
