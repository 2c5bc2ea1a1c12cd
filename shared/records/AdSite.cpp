/*
 * Saves and loads one ad entry and tests an address text against its fragments. The storing and
 * loading branches must keep the same field order, since values are read back by position; the
 * schema number is read but selects nothing.
 */
#include "shared/records/AdSite.h"

#include "shared/records/HttpHeaderText.h"

IMPLEMENT_SERIAL(CAdSite, CDVObject, 1)

void CAdSite::Serialize(CArchive& ar) {
    CDVObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kSchema << m_site << m_description << m_exclusive << m_redirectsAreAds;
        ar.WriteEmbeddedStringArray(m_fragments);
        return;
    }
    int32_t schema;
    ar >> schema >> m_site >> m_description >> m_exclusive >> m_redirectsAreAds;
    ar.ReadEmbeddedStringArray(m_fragments);
}

bool CAdSite::Matches(std::string_view text) const {
    if (text.empty()) return false;
    for (const std::string& fragment : m_fragments)
        if (!fragment.empty() && http::FindNoCase(text, fragment) != std::string_view::npos) return true;
    return false;
}
