/*
 * Serializes a piece as its version number alone, leaving out m_data.
 */
#include "engine/http/HttpRespCacheEntry.h"

#include "shared/records/ArchiveExchange.h"

IMPLEMENT_SERIAL(CHttpRespCacheEntry, CObject, 1)

void CHttpRespCacheEntry::Serialize(CArchive& ar) {
    int32_t version = kVersion;
    Exchange(ar, version);
}
