// One site entry of the administrator's site lists: a banned site, an approved exception, a site
// that is not cached or not prefetched, for the users and groups it applies to.
#pragma once

#include <cstdint>
#include <string>

#include "shared/records/DVObject.h"
#include "shared/records/UsersAndGroups.h"

class CSite : public CDVObject {
    DECLARE_SERIAL(CSite)
  public:
    static constexpr int32_t kSchema = 9;

    CSite() = default;
    CSite(const CSite& source) : CDVObject() { CopyFrom(source); }

    void Serialize(CArchive& ar) override;

    std::string m_name;
    std::string m_description;  // automatic bans write their reason here
    std::string m_address;      // host name, dotted address, URL pattern or string, by kind
    int32_t m_banned = 0;
    int32_t m_approved = 0;
    int32_t m_notCached = 0;
    int32_t m_notPrefetched = 0;
    int32_t m_approveByUrl = 0;  // an approved entry matched against the URL instead of the host
    int32_t m_ignoreCase = 0;    // case rule of the URL and string tests
    int32_t m_banByString = 0;   // a banned entry matched against the URL text instead of the host
    uint32_t m_owner = 0;        // identity of the site list that holds the entry
    CUsersAndGroups m_appliesTo{1};
};
