/*
 * Keeps the server's scopes, leases and global options in one image, and carries granted leases
 * over when another record is assigned. The methods here that touch the leases after construction
 * hold m_lock while they do so.
 */
#include "shared/records/DHCPProxy.h"

#include "shared/records/ProxyStrings.h"

IMPLEMENT_SERIAL(CDHCPProxy, CProxy, 1)

CDHCPProxy::CDHCPProxy() {
    m_port = 67;
    m_name = m_description = GetDefaultName();
}

std::string CDHCPProxy::GetDefaultName() const {
    return LoadProxyString(IDS_DHCP_SERVER_NAME);
}

CProxy& CDHCPProxy::Assign(const CProxy& source) {
    CSingleLock lock(&m_lock, TRUE);
    // Set aside before the base assignment and put back after it, so whatever that leaves in
    // m_leases is replaced.
    std::vector<std::unique_ptr<CDHCPRequest>> granted = std::move(m_leases);
    CProxy::Assign(source);
    m_leases = std::move(granted);
    return *this;
}

std::string CDHCPProxy::LeaseHostName(uint32_t address) {
    CSingleLock lock(&m_lock, TRUE);
    CTime now = CTime::GetCurrentTime();
    // An expired lease of the same address does not end the search; a live one may follow it.
    for (auto& lease : m_leases)
        if (lease->GrantedAddress() == address && !lease->HasExpired(now)) return lease->HostName();
    return std::string();
}

void CDHCPProxy::Serialize(CArchive& ar) {
    CProxy::Serialize(ar);
    CSingleLock lock(&m_lock, TRUE);
    if (ar.IsStoring()) {
        ar << kSchema;
        ar.WriteEmbeddedArray(m_scopes);
        // Written even when 0, because the reader needs it to know whether a lease count or the
        // global options come next.
        int32_t withLeases = m_sendingToClient ? 0 : 1;
        ar << withLeases;
        if (withLeases) {
            ar << static_cast<int32_t>(m_leases.size());
            for (auto& lease : m_leases)
                lease->Serialize(ar);
        }
        m_globalOptions.Serialize(ar);
        return;
    }
    uint32_t schema;
    int32_t withLeases;
    ar >> schema;
    ar.ReadEmbeddedArray(m_scopes);
    m_leases.clear();
    ar >> withLeases;
    if (withLeases) {
        CTime now = CTime::GetCurrentTime();
        for (uint32_t count = ar.ReadSignedCount(); count > 0; --count) {
            auto lease = std::make_unique<CDHCPRequest>();
            ar.LoadObject(*lease);
            // The lease is read completely before it is judged, since the next one starts right
            // behind it.
            if (!lease->HasExpired(now)) m_leases.push_back(std::move(lease));
        }
    }
    m_globalOptions.Serialize(ar);
}
