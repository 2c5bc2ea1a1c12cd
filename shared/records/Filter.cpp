/*
 * Stores and loads one filter pattern behind the record base's prefix and a schema number.
 */
#include "shared/records/Filter.h"

#include "shared/records/ArchiveExchange.h"

IMPLEMENT_SERIAL(CFilter, CDVObject, 1)

void CFilter::Serialize(CArchive& ar) {
    CDVObject::Serialize(ar);
    int32_t schema = kSchema;  // not consulted on reading
    Exchange(ar, schema, m_pattern);
}
