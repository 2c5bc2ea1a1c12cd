/*
 * Saves and restores the DHCP proxy: the base data, then under m_lock the scopes, leases and
 * global options in that order. Loading rebuilds both lists from new objects, so pointers to the
 * former scopes or leases become invalid.
 */
#include "shared/DHCPProxy.h"

#include "shared/ProxyStrings.h"

IMPLEMENT_SERIAL(CDHCPProxy, CProxy, 1)

CDHCPProxy::CDHCPProxy() {
    m_port = 67;
    m_name = m_description = GetDefaultName();
}

std::string CDHCPProxy::GetDefaultName() const {
    return LoadProxyString(IDS_DHCP_SERVER_NAME);
}

void CDHCPProxy::Serialize(CArchive& ar) {
    CProxy::Serialize(ar);
    CSingleLock lock(&m_lock, TRUE);
    if (ar.IsStoring()) {
        ar << kSchema << static_cast<int32_t>(m_scopes.size());
        for (auto& scope : m_scopes)
            scope->Serialize(ar);
        // With m_sendingToClient set the stream carries 0 here and no lease block; the loader
        // reads the flag and leaves its lease list empty.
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
    int32_t count, withLeases;
    ar >> schema >> count;
    m_scopes.clear();
    for (int32_t i = 0; i < count; ++i) {
        auto scope = std::make_unique<CDHCPScope>();
        scope->Serialize(ar);
        m_scopes.push_back(std::move(scope));
    }
    m_leases.clear();
    ar >> withLeases;
    if (withLeases) {
        ar >> count;
        CTime now = CTime::GetCurrentTime();
        for (int32_t i = 0; i < count; ++i) {
            auto lease = std::make_unique<CDHCPRequest>();
            lease->Serialize(ar);
            // An expired lease must still be read in full to reach the next record, and is then
            // dropped.
            if (!lease->HasExpired(now)) m_leases.push_back(std::move(lease));
        }
    }
    m_globalOptions.Serialize(ar);
}
