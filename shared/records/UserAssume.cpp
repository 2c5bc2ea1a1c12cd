/*
 * Decides whether a connection's machine and moment fit an entry, and archives the entry. The two
 * tests are independent of each other, and CUser::IsAssumedFor requires both. A new entry has
 * equal start and end times and all weekdays set, so it covers any time until it is narrowed.
 */
#include "shared/records/UserAssume.h"

#include "platform/Format.h"
#include "shared/records/DottedAddress.h"

IMPLEMENT_SERIAL(CUserAssume, CDVObject, 1)

CUserAssume::CUserAssume() : m_start(2000, 1, 1, 0, 0, 0), m_end(m_start) {
    for (int32_t& day : m_weekdays)
        day = 1;
}

void CUserAssume::Serialize(CArchive& ar) {
    CDVObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kSchema << m_machine << m_start << m_end;
        for (int32_t day : m_weekdays)
            ar << day;
        ar << m_lastAddress;
        return;
    }
    uint32_t schema;
    ar >> schema >> m_machine >> m_start >> m_end;
    for (int32_t& day : m_weekdays)
        ar >> day;
    // Schema 1 images have no range end, so the present one stays.
    if (schema >= 2) ar >> m_lastAddress;
}

bool CUserAssume::ClaimsMachine(std::string_view address, std::string_view leaseName) const {
    if (m_machine == address) return true;
    if (!leaseName.empty() && EqualsNoCase(leaseName, m_machine)) return true;
    uint32_t first, last, client;
    // Both bounds are inside the range, and the numbers are compared only once all three texts
    // have parsed.
    return ParseDottedAddress(m_machine, first) && ParseDottedAddress(m_lastAddress, last) &&
           ParseDottedAddress(address, client) && first <= client && client <= last;
}

bool CUserAssume::CoversTime(CTime now) const {
    struct tm today = now.Local();
    // The weekday is that of `now`: with a 22:00 to 06:00 window, 02:00 on Tuesday needs Tuesday's
    // flag, not Monday's.
    if (!m_weekdays[today.tm_wday]) return false;
    struct tm start = m_start.Local(), end = m_end.Local();
    if (start.tm_hour == end.tm_hour && start.tm_min == end.tm_min) return true;  // the whole day
    int year = today.tm_year + 1900, month = today.tm_mon + 1, day = today.tm_mday;
    CTime windowStart(year, month, day, start.tm_hour, start.tm_min, 0);
    // Second 59 keeps the whole end minute inside, so an end of 17:00 lasts through 17:00:59.
    CTime windowEnd(year, month, day, end.tm_hour, end.tm_min, 59);
    if (windowStart <= now && now <= windowEnd) return true;
    // A window that does not cross midnight was already settled by the test above.
    if (windowEnd >= windowStart) return false;
    // Across midnight: the evening part and the morning part of the same day.
    return now >= windowStart || now <= windowEnd;
}
