/*
 * Sets up, stores and checks the HTTP proxy's own settings on top of CProxy's; loading accepts
 * older schemas and leaves the fields they lack as they were.
 */
#include "shared/records/WWWProxy.h"

#include "shared/records/DottedAddress.h"

IMPLEMENT_SERIAL(CWWWProxy, CProxy, 1)

CWWWProxy::CWWWProxy() {
    m_port = 80;
    m_idleTimeOut = 180000;
    // Inside a constructor the virtual call reaches this class's version, even when a derived
    // object is being built.
    m_name = m_description = GetDefaultName();
}

void CWWWProxy::Serialize(CArchive& ar) {
    CProxy::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kSchema << m_filtering << m_sysAdminText << m_upstreamEnabled << m_sameUpstreamForAll
           << m_httpUpstreamHost << m_httpUpstreamPort << m_secureUpstreamHost << m_secureUpstreamPort
           << m_ftpUpstreamHost << m_ftpUpstreamPort;
        m_filterSites.Serialize(ar);
        return;
    }
    uint32_t schema;
    ar >> schema;
    if (schema >= 2) ar >> m_filtering >> m_sysAdminText;
    // Tested in stream order, not by number: a schema 3 record has no upstream fields, so its
    // filter sites follow the administrator text directly.
    if (schema >= 4)
        ar >> m_upstreamEnabled >> m_sameUpstreamForAll >> m_httpUpstreamHost >> m_httpUpstreamPort >>
            m_secureUpstreamHost >> m_secureUpstreamPort >> m_ftpUpstreamHost >> m_ftpUpstreamPort;
    if (schema >= 3) m_filterSites.Serialize(ar);
}

bool CWWWProxy::IsValid() const {
    auto upstream = [](const std::string& host, int32_t port) {
        return (host.empty() || IsHostText(host)) && (port == 0 || IsPortNumber(port));
    };
    return CProxy::IsValid() && upstream(m_httpUpstreamHost, m_httpUpstreamPort) &&
           upstream(m_secureUpstreamHost, m_secureUpstreamPort) &&
           upstream(m_ftpUpstreamHost, m_ftpUpstreamPort);
}
