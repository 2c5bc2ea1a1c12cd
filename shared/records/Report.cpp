/*
 * Stores and restores a report, orders its rows and tests sites against its ignore list. The
 * virtual methods let each kind change the sort value and the tail of the image without its own
 * copy of this code.
 */
#include "shared/records/Report.h"

#include <algorithm>

#include "shared/records/WildcardMatch.h"

IMPLEMENT_SERIAL(CReport, CDVObject, 1)

CReport::CReport() : m_firstTime(NoFirstTime()), m_lastTime(NoLastTime()) {}

// Start values lie the wrong way round, first after last, so a minimum or maximum taken with an
// ordinary event time yields the event's time.
CTime CReport::NoFirstTime() {
    return CTime(2037, 1, 1, 0, 0, 0);
}

CTime CReport::NoLastTime() {
    return CTime(1980, 1, 1, 0, 0, 0);
}

void CReport::Serialize(CArchive& ar) {
    CDVObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kSchema << m_name << m_sessionTimeOut;
        m_selection.Serialize(ar);
        ar << m_firstTime << m_lastTime;
        ar.WriteStringArray(m_ignoredSites);
        ar.WriteObjectArray(m_rows);
        ar << m_building;
        // A kind whose SchemaWords() is 2 appends two words of value 1. Loading must consume the
        // same number, or whatever follows in the archive is read out of step.
        for (int n = SchemaWords(); n > 0; --n)
            ar << uint32_t{1};
        return;
    }
    m_rows.clear();
    uint32_t schema;
    ar >> schema >> m_name >> m_sessionTimeOut;
    m_selection.Serialize(ar);
    ar >> m_firstTime >> m_lastTime;
    ar.ReadStringArray(m_ignoredSites);
    ar.ReadObjectArray(m_rows, RUNTIME_CLASS(CReportCell));
    ar >> m_building;
    for (int n = SchemaWords(); n > 0; --n)
        ar >> schema;
}

void CReport::Reset() {
    m_firstTime = NoFirstTime();
    m_lastTime = NoLastTime();
    m_rows.clear();
}

void CReport::SortRows() {
    // The comparison must stay strict, as a sort requires; values 5, 9, 5 become 9, 5, 5 with the
    // two fives in their old order.
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [this](const auto& a, const auto& b) { return GetSortValue(*a) > GetSortValue(*b); });
}

bool CReport::IsIgnored(std::string_view host, std::string_view site, std::string_view url) const {
    return std::any_of(m_ignoredSites.begin(), m_ignoredSites.end(), [&](const std::string& pattern) {
        return WildcardMatch(pattern, site, true) || WildcardMatch(pattern, host, true) ||
               WildcardMatch(pattern, url, true);
    });
}
