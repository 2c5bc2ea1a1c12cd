#include "shared/records/IcsStats.h"

#include "shared/records/ArchiveExchange.h"

IMPLEMENT_SERIAL(CIcsStats, CDVObject, 1)

void CIcsStats::Serialize(CArchive& ar) {
    CDVObject::Serialize(ar);
    uint32_t schema = kSchema;
    Exchange(ar, schema);
    for (int32_t& word : m_words)
        Exchange(ar, word);
    Exchange(ar, m_text);
}
