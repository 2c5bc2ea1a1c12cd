/*
 * Moves one option's value slots to and from an archive, with the slots of other types included,
 * so both branches must keep the same order.
 */
#include "shared/records/DHCPOption.h"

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
    ar >> schema >> m_hasValue >> m_address >> m_signed32 >> m_unsigned32 >> m_signed16 >> m_unsigned16 >>
        m_signed8 >> m_unsigned8 >> m_text >> m_further;
    // The object may already hold addresses; without the clear, a load would append to them.
    m_addresses.clear();
    for (uint32_t count = ar.ReadSignedCount(); count > 0; --count) {
        uint32_t address;
        ar >> address;
        m_addresses.push_back(address);
    }
}
