/*
 * Archives a counter, splitting its 64-bit amount into two 32-bit words, high word first.
 */
#include "shared/records/UserAccountingItem.h"

IMPLEMENT_SERIAL(CUserAccountingItem, CDVObject, 1)

void CUserAccountingItem::Serialize(CArchive& ar) {
    CDVObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kSchema << static_cast<uint32_t>(m_amount >> 32) << static_cast<uint32_t>(m_amount) << m_rate
           << m_scale;
        return;
    }
    uint32_t schema, high, low;
    ar >> schema >> high >> low >> m_rate >> m_scale;
    // Widened before the shift, which would be undefined on 32 bits; high 1 and low 5 give
    // 4294967301.
    m_amount = static_cast<uint64_t>(high) << 32 | low;
}
