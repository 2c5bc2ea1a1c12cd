/*
 * Carries a site entry both ways with one sequence of calls: storing runs the schema tests with
 * kSchema, loading with the number just read.
 */
#include "shared/records/Site.h"

#include "shared/records/ArchiveExchange.h"

IMPLEMENT_SERIAL(CSite, CDVObject, 1)

void CSite::Serialize(CArchive& ar) {
    CDVObject::Serialize(ar);
    int32_t schema = kSchema;
    Exchange(ar, schema, m_name, m_description, m_address);
    if (schema >= 2) Exchange(ar, m_approved);
    // Images before schema 3 have no ban flag, so it is derived: m_approved 1 gives m_banned 0,
    // and 0 gives 1.
    if (schema >= 3)
        Exchange(ar, m_banned);
    else
        m_banned = !m_approved;
    if (schema >= 4) Exchange(ar, m_notCached);
    if (schema >= 5) Exchange(ar, m_approveByUrl);
    if (schema >= 6) Exchange(ar, m_ignoreCase, m_banByString);
    if (schema >= 7) Exchange(ar, m_owner);
    if (schema >= 8) Exchange(ar, m_notPrefetched);
    if (schema >= 9) m_appliesTo.Serialize(ar);
}
