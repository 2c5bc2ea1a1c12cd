#include "shared/records/IcsConf.h"

#include "shared/records/ArchiveExchange.h"

IMPLEMENT_SERIAL(CIcsConf, CDVObject, 1)

void CIcsConf::Serialize(CArchive& ar) {
    CDVObject::Serialize(ar);
    uint32_t schema = kSchema;
    Exchange(ar, schema);
    for (int32_t& word : m_words)
        Exchange(ar, word);
    Exchange(ar, m_text, m_externalAdapter, m_internalAdapter);
    if (ar.IsStoring()) {
        ar.WriteEmbeddedStringArray(m_allAdapters);
        ar.WriteEmbeddedStringArray(m_otherAdapters);
    } else {
        ar.ReadEmbeddedStringArray(m_allAdapters);
        ar.ReadEmbeddedStringArray(m_otherAdapters);
    }
}
