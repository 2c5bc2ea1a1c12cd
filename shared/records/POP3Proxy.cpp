/*
 * Adds the separator and the default-server switch to a TCP mapping, stored behind the mapping's
 * image under a schema of their own.
 */
#include "shared/records/POP3Proxy.h"

#include "shared/records/ArchiveExchange.h"
#include "shared/records/ProxyStrings.h"

IMPLEMENT_SERIAL(CPOP3Proxy, CTCPMapProxy, 1)

CPOP3Proxy::CPOP3Proxy() {
    // 110 is the standard POP3 port.
    m_port = m_remotePort = 110;
    m_name = GetDefaultName();
}

std::string CPOP3Proxy::GetDefaultName() const {
    return LoadProxyString(IDS_POP3_PROXY_NAME);
}

void CPOP3Proxy::Serialize(CArchive& ar) {
    CTCPMapProxy::Serialize(ar);
    uint32_t schema = kSchema;
    Exchange(ar, schema, m_separator, m_useDefaultServer);
}
