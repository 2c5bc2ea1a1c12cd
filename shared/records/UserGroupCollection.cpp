/*
 * Keeps the group names in two forms: m_names is the ordered list that is stored and handed out,
 * and m_index answers lookups. Methods that change the collection update both while holding
 * m_lock, so other threads do not see one changed without the other. Rename is composed of the
 * other methods.
 */
#include "shared/records/UserGroupCollection.h"

#include <algorithm>

IMPLEMENT_SERIAL(CUserGroupCollection, CDVObject, 1)

void CUserGroupCollection::Serialize(CArchive& ar) {
    CDVObject::Serialize(ar);
    CSingleLock lock(&m_lock, TRUE);
    if (ar.IsStoring()) {
        ar << kSchema;
        ar.WriteStringArray(m_names);
        return;
    }
    uint32_t schema;
    ar >> schema;
    ar.ReadStringArray(m_names);
    // Only the list is stored, so the index is rebuilt from it.
    m_index = {m_names.begin(), m_names.end()};
}

bool CUserGroupCollection::Contains(std::string_view name) const {
    CSingleLock lock(&m_lock, TRUE);
    return m_index.find(name) != m_index.end();
}

void CUserGroupCollection::AddGroup(const std::string& name) {
    CSingleLock lock(&m_lock, TRUE);
    m_index.insert(name);
    m_names.push_back(name);
}

void CUserGroupCollection::RemoveGroup(const std::string& name) {
    CSingleLock lock(&m_lock, TRUE);
    m_index.erase(name);
    auto it = std::find(m_names.begin(), m_names.end(), name);
    if (it != m_names.end()) m_names.erase(it);
}

bool CUserGroupCollection::Rename(const std::string& oldName, const std::string& newName) {
    // Held across all the steps, so no other thread finds both names missing. The nested calls
    // lock again, which m_lock must allow on the same thread.
    CSingleLock lock(&m_lock, TRUE);
    if (!Contains(oldName)) return false;
    RemoveGroup(oldName);
    // The new name goes to the end: renaming A to D in A, B, C gives B, C, D.
    AddGroup(newName);
    return true;
}

bool CUserGroupCollection::IsEmpty() const {
    CSingleLock lock(&m_lock, TRUE);
    return m_names.empty();
}

std::vector<std::string> CUserGroupCollection::GetNames() const {
    CSingleLock lock(&m_lock, TRUE);
    // The copy is made before the lock is released, so the caller can walk it without locking.
    return m_names;
}
