/*
 * Sets up a TCP mapping record for POP3, with 110 as both ports, and archives its two own fields
 * after the base part.
 */
#include "shared/POP3Proxy.h"

#include "shared/ProxyStrings.h"

IMPLEMENT_SERIAL(CPOP3Proxy, CTCPMapProxy, 1)

CPOP3Proxy::CPOP3Proxy() {
    m_port = m_remotePort = 110;
    m_name = GetDefaultName();
}

std::string CPOP3Proxy::GetDefaultName() const {
    return LoadProxyString(IDS_POP3_PROXY_NAME);
}

void CPOP3Proxy::Serialize(CArchive& ar) {
    CTCPMapProxy::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kSchema << m_separator << m_useDefaultServer;
        return;
    }
    uint32_t schema;
    // The schema is read only to step past it.
    ar >> schema >> m_separator >> m_useDefaultServer;
}
