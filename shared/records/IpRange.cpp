#include "shared/records/IpRange.h"

#include "shared/records/ArchiveExchange.h"
#include "shared/records/DottedAddress.h"

IMPLEMENT_SERIAL(CIpRange, CDVObject, 1)

CIpRange::CIpRange(std::string first, std::string last)
    : m_lastAddress(std::move(last)), m_firstAddress(std::move(first)) {}

void CIpRange::Serialize(CArchive& ar) {
    CDVObject::Serialize(ar);
    uint32_t schema = kSchema;
    Exchange(ar, schema, m_lastAddress, m_firstAddress);
}

bool CIpRange::IsValid() const {
    uint32_t address;
    return ParseDottedAddress(m_firstAddress, address) && ParseDottedAddress(m_lastAddress, address);
}

bool CIpRange::Admits(uint32_t address) const {
    uint32_t first, last;
    return ParseDottedAddress(m_firstAddress, first) && ParseDottedAddress(m_lastAddress, last) &&
           IsAddressInRange(first, last, address);
}
