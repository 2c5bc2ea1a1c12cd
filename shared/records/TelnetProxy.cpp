/*
 * Gives the Telnet proxy its default port, name and prompt, and archives the prompt after the base
 * record.
 */
#include "shared/records/TelnetProxy.h"

#include "shared/records/ArchiveExchange.h"
#include "shared/records/ProxyStrings.h"

IMPLEMENT_SERIAL(CTelnetProxy, CProxy, 1)

CTelnetProxy::CTelnetProxy() : m_prompt(LoadProxyString(IDS_TELNET_PROMPT)) {
    m_port = 23;
    m_name = GetDefaultName();
}

std::string CTelnetProxy::GetDefaultName() const {
    return LoadProxyString(IDS_TELNET_PROXY_NAME);
}

void CTelnetProxy::Serialize(CArchive& ar) {
    CProxy::Serialize(ar);
    // Loading overwrites this with the image's number; no test follows because there is a single
    // layout.
    uint32_t schema = kSchema;
    Exchange(ar, schema, m_prompt);
}
