/*
 * Stores a rule's selection and tests a user against it, quickest answer first: the everyone flag,
 * the user list, then the groups that the process-wide look-up returns.
 */
#include "shared/records/UsersAndGroups.h"

#include <algorithm>
#include <atomic>

IMPLEMENT_SERIAL(CUsersAndGroups, CDVObject, 1)

namespace {
std::atomic<CUsersAndGroups::GroupLookup> g_groupLookup{nullptr};
}  // namespace

void CUsersAndGroups::SetGroupLookup(GroupLookup lookup) {
    g_groupLookup = lookup;
}

void CUsersAndGroups::Serialize(CArchive& ar) {
    CDVObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kSchema << m_everyone;
        m_users.Serialize(ar);
        m_groups.Serialize(ar);
        ar << m_useDefaultSelection << m_further;
        return;
    }
    uint32_t schema;
    ar >> schema >> m_everyone;
    m_users.Serialize(ar);
    m_groups.Serialize(ar);
    // A schema 1 record ends after the groups, so both fields keep the values they had.
    if (schema >= 2) ar >> m_useDefaultSelection >> m_further;
}

bool CUsersAndGroups::AppliesToUser(std::string_view userId, bool defaultResult) const {
    if (m_everyone) return true;
    if (userId.empty()) return defaultResult;
    if (m_users.Contains(userId)) return true;
    if (m_groups.IsEmpty()) return false;
    // Read once, so the null test and the call use the same pointer even if SetGroupLookup runs
    // between them.
    GroupLookup lookup = g_groupLookup;
    std::vector<std::string> groups;
    if (!lookup || !lookup(userId, groups)) return false;
    return std::any_of(groups.begin(), groups.end(),
                       [this](const std::string& g) { return m_groups.Contains(g); });
}
