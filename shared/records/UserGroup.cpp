/*
 * Archives a group and edits its member list through the shared name-list helpers.
 */
#include "shared/records/UserGroup.h"

#include "shared/records/NameList.h"

IMPLEMENT_SERIAL(CUserGroup, CDVObject, 1)

void CUserGroup::Serialize(CArchive& ar) {
    CDVObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kSchema << m_name << m_description;
        ar.WriteStringArray(m_members);
        return;
    }
    uint32_t schema;
    ar >> schema >> m_name >> m_description;
    ar.ReadStringArray(m_members);
}

void CUserGroup::RemoveMember(const std::string& userId) {
    names::RemoveAll(m_members, userId);
}

bool CUserGroup::RenameMember(const std::string& oldId, const std::string& newId) {
    return names::RenameAll(m_members, oldId, newId);
}

// The user's own group list decides: m_members is to hold the ID when m_name is in `groups` and to
// lack it otherwise, the counterpart of CUser::UpdateGroupMembership.
bool CUserGroup::UpdateMembership(const std::vector<std::string>& groups, const std::string& userId) {
    return names::SetPresent(m_members, userId, names::Contains(groups, m_name));
}
