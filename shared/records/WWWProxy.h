// The HTTP proxy's record: the content filtering it applies, the administrator text of its pages,
// and the upstream proxies it was given when it was first made.
#pragma once

#include <cstdint>
#include <string>

#include "shared/records/FilterSites.h"
#include "shared/records/Proxy.h"

class CWWWProxy : public CProxy {
    DECLARE_SERIAL(CWWWProxy)
  public:
    static constexpr uint32_t kSchema = 4;

    CWWWProxy();

    void Serialize(CArchive& ar) override;
    // Each upstream proxy is a host text (or none) and a port (or 0).
    bool IsValid() const override;
    std::string GetDefaultName() const override { return "WWW Proxy Server"; }

    int32_t m_filtering = 1;
    std::string m_sysAdminText;
    CFilterSites m_filterSites;
    int32_t m_upstreamEnabled = 0;
    int32_t m_sameUpstreamForAll = 0;
    std::string m_httpUpstreamHost;
    int32_t m_httpUpstreamPort = 80;
    std::string m_secureUpstreamHost;
    int32_t m_secureUpstreamPort = 80;
    std::string m_ftpUpstreamHost;
    int32_t m_ftpUpstreamPort = 80;
};
