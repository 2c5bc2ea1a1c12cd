#include "shared/records/IPMask.h"

#include "shared/records/DottedAddress.h"

IMPLEMENT_SERIAL(CIPMask, CDVObject, 1)

CIPMask::CIPMask(std::string first, std::string second)
    : m_firstAddress(std::move(first)), m_secondAddress(std::move(second)) {}

void CIPMask::Serialize(CArchive& ar) {
    CDVObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kSchema << m_firstAddress << m_secondAddress;
        return;
    }
    uint32_t schema;
    ar >> schema;
    if (schema < 2) {
        // The first schema held one address: the entry admitted exactly that one.
        ar >> m_secondAddress;
        m_firstAddress = m_secondAddress;
        return;
    }
    ar >> m_firstAddress >> m_secondAddress;
}

bool CIPMask::Admits(uint32_t address) const {
    uint32_t first, second;
    return ParseDottedAddress(m_firstAddress, first) && ParseDottedAddress(m_secondAddress, second) &&
           IsAddressInRange(first, second, address);
}

bool CIPMask::IsValid() const {
    uint32_t address;
    return ParseDottedAddress(m_firstAddress, address) && ParseDottedAddress(m_secondAddress, address);
}
