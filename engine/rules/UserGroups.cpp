/*
 * Adds members to stored groups and hands out copies of groups, both under the database's lock.
 */
#include "engine/rules/UserGroups.h"

IMPLEMENT_SERIAL(CUserGroups, CDVObject, 1)

CUserGroups::CUserGroups(std::string fileName) : CRecordDatabase(std::move(fileName)) {}

// Finds four quotes in turn and takes what lies between the first and second pair; fewer than four
// fail. In "Staff" "anna" they stand at 0, 6, 8 and 13, giving Staff and anna.
bool CUserGroups::AddMember(std::string_view text, bool save, CUserGroup* group) {
    size_t quotes[4];
    size_t from = 0;
    for (size_t& quote : quotes) {
        quote = text.find('"', from);
        if (quote == std::string_view::npos) return false;
        from = quote + 1;
    }
    std::string_view name = text.substr(quotes[0] + 1, quotes[1] - quotes[0] - 1);
    std::string_view member = text.substr(quotes[2] + 1, quotes[3] - quotes[2] - 1);
    // Declared before the lock, so the deferred save runs after it is released.
    CDeferredCalls after;
    CSingleLock lock(&m_lock, TRUE);
    CUserGroup* stored = Lookup(name);
    if (!stored) return false;
    stored->m_members.emplace_back(member);
    if (save) SaveAfter(after);
    if (group) group->CopyFrom(*stored);
    return true;
}

bool CUserGroups::GetGroup(std::string_view name, CUserGroup& group) const {
    CSingleLock lock(&m_lock, TRUE);
    const CUserGroup* stored = Lookup(name);
    if (!stored) return false;
    group.CopyFrom(*stored);
    return true;
}
