/*
 * Archives a record's values behind a schema number; with no count stored, loading fills the
 * elements m_values already has.
 */
#include "shared/Performance.h"

IMPLEMENT_SERIAL(CPerformance, CDVObject, 1)

void CPerformance::Serialize(CArchive& ar) {
    CDVObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kSchema;
        for (uint32_t value : m_values)
            ar << value;
        return;
    }
    uint32_t schema;
    ar >> schema;
    for (uint32_t& value : m_values)
        ar >> value;
}
