/*
 * Reads and writes one host's record and tests whether one of a list of selections applies to a
 * user.
 */
#include "engine/rules/DnsCacheEntry.h"

#include <algorithm>

#include "shared/records/ArchiveExchange.h"

IMPLEMENT_SERIAL(CDnsCacheEntry, CObject, CDnsCacheEntry::kSchema)

void CDnsCacheEntry::Serialize(CArchive& ar) {
    int32_t schema = kSchema;
    Exchange(ar, schema, m_host, m_address, m_created, m_lastUsed, m_stored);
    // A schema 1 record ends before this selection, so reading it would run into the following
    // data.
    if (schema >= 2) m_users.Serialize(ar);
}

bool CDnsCacheEntry::AnyApplies(const Selections& selections, std::string_view user) {
    return std::any_of(selections.begin(), selections.end(),
                       [&](const auto& selection) { return selection->AppliesToUser(user, false); });
}
