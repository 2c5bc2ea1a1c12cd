// The group database (".UserGroups"): the groups and their member lists.
#pragma once

#include <string>
#include <string_view>

#include "engine/rules/RecordDatabase.h"
#include "shared/records/UserGroup.h"

class CUserGroups : public CRecordDatabase<CUserGroup, &CUserGroup::m_name, 104> {
    DECLARE_SERIAL(CUserGroups)
  public:
    static constexpr uint32_t CFG_GROUP_ADDED = 104;

    CUserGroups() = default;
    // Loads the file; a name change is passed to the engine's rename of groups.
    explicit CUserGroups(std::string fileName);

    // `text` holds the group's name and the member's user ID, each in double quotes. Appends the
    // member to an existing group; `group`, when given, receives the changed group.
    bool AddMember(std::string_view text, bool save, CUserGroup* group = nullptr);
    bool GetGroup(std::string_view name, CUserGroup& group) const;
};
