/*
 * Stores a DHCP option and loads it back through one Serialize, the base record first. Both
 * branches must keep the same field order, because the archive holds values without names; the
 * address list follows its count.
 */
#include "shared/DHCPOption.h"

IMPLEMENT_SERIAL(CDHCPOption, CDVObject, 1)

void CDHCPOption::Serialize(CArchive& ar) {
    CDVObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kSchema << m_hasValue << m_address << m_signed32 << m_unsigned32 << m_signed16 << m_unsigned16
           << m_signed8 << m_unsigned8 << m_text << m_further << static_cast<int32_t>(m_addresses.size());
        for (uint32_t address : m_addresses)
            ar << address;
        return;
    }
    uint32_t schema;
    int32_t count;
    ar >> schema >> m_hasValue >> m_address >> m_signed32 >> m_unsigned32 >> m_signed16 >> m_unsigned16 >>
        m_signed8 >> m_unsigned8 >> m_text >> m_further >> count;
    // Loading into a used object replaces its list; a count of 0 leaves it empty.
    m_addresses.clear();
    for (int32_t i = 0; i < count; ++i) {
        uint32_t address;
        ar >> address;
        m_addresses.push_back(address);
    }
}
