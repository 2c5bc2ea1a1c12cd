// The selection of users and groups that a rule (proxy service, site entry, content-filter rule,
// report, scheduled task) applies to, and the one test whether it applies to a given user.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shared/records/DVObject.h"
#include "shared/records/UserGroupCollection.h"

class CUsersAndGroups : public CDVObject {
    DECLARE_SERIAL(CUsersAndGroups)
  public:
    static constexpr uint32_t kSchema = 2;

    explicit CUsersAndGroups(int32_t everyone = 1) : m_everyone(everyone) {}
    CUsersAndGroups(const CUsersAndGroups& source) : CDVObject() { CopyFrom(source); }

    void Serialize(CArchive& ar) override;

    // Whether the rule applies to the user; `defaultResult` answers for an empty user ID.
    bool AppliesToUser(std::string_view userId, bool defaultResult) const;
    bool RenameUser(const std::string& oldId, const std::string& newId) {
        return m_users.Rename(oldId, newId);
    }
    bool RenameGroup(const std::string& oldName, const std::string& newName) {
        return m_groups.Rename(oldName, newName);
    }

    // The groups of an enabled user; false for an unknown or disabled one. The engine installs its
    // user database's look-up; without one no user belongs to a group.
    using GroupLookup = bool (*)(std::string_view userId, std::vector<std::string>& groups);
    static void SetGroupLookup(GroupLookup lookup);

    int32_t m_everyone;
    int32_t m_further = 1;  // carried, never consulted
    // Inside a content-filter rule: take the default rule's selection.
    int32_t m_useDefaultSelection = 1;
    CUserGroupCollection m_users;
    CUserGroupCollection m_groups;
};
