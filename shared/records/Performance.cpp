/*
 * Carries the counts in array order behind the base image and a schema, so their positions are
 * fixed.
 */
#include "shared/records/Performance.h"

#include "shared/records/ArchiveExchange.h"

IMPLEMENT_SERIAL(CPerformance, CDVObject, 1)

void CPerformance::Serialize(CArchive& ar) {
    CDVObject::Serialize(ar);
    uint32_t schema = kSchema;
    Exchange(ar, schema);
    for (uint32_t& value : m_values)
        Exchange(ar, value);
}
