/*
 * Archives a record of host, proxy and mail settings, the schema number deciding which fields are
 * loaded, and checks that the listed addresses parse.
 */
#include "shared/DvInformation.h"

#include <algorithm>

#include "shared/ArchiveExchange.h"
#include "shared/DottedAddress.h"

IMPLEMENT_SERIAL(CDvInformation, CDVObject, 1)

void CDvInformation::Serialize(CArchive& ar) {
    CDVObject::Serialize(ar);
    uint32_t schema = kSchema;
    Exchange(ar, schema, m_hostName, m_proxyAddress, m_proxyPort, m_proxyRunning);
    if (ar.IsStoring())
        ar.WriteEmbeddedStringArray(m_addresses);
    else
        ar.ReadEmbeddedStringArray(m_addresses);
    // Data below schema 2 holds no mail fields: reading them would eat into whatever follows in
    // the archive.
    if (schema >= 2) {
        Exchange(ar, m_mailDomain, m_popPort, m_smtpPort, m_logonType);
    } else {
        m_mailDomain.clear();
        m_popPort.clear();
        m_smtpPort.clear();
        m_logonType.clear();
    }
}

bool CDvInformation::IsValid() const {
    uint32_t address;
    // An empty list is valid.
    return std::all_of(m_addresses.begin(), m_addresses.end(),
                       [&](const std::string& text) { return ParseDottedAddress(text, address); });
}
