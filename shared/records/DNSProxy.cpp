/*
 * Sets up a UDP mapping with the standard DNS port, 53, at both ends; its own schema number
 * follows the mapping's fields in the archive.
 */
#include "shared/records/DNSProxy.h"

#include "shared/records/ArchiveExchange.h"
#include "shared/records/ProxyStrings.h"

IMPLEMENT_SERIAL(CDNSProxy, CUDPMapProxy, 1)

CDNSProxy::CDNSProxy() {
    m_port = m_remotePort = 53;
    m_name = m_description = GetDefaultName();
}

std::string CDNSProxy::GetDefaultName() const {
    return LoadProxyString(IDS_DNS_PROXY_NAME);
}

void CDNSProxy::Serialize(CArchive& ar) {
    CUDPMapProxy::Serialize(ar);
    uint32_t schema = kSchema;
    Exchange(ar, schema);
}
