// A group of users: its name (the key of the group database, compared exactly) and its members'
// user IDs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shared/records/DVObject.h"

class CUserGroup : public CDVObject {
    DECLARE_SERIAL(CUserGroup)
  public:
    static constexpr uint32_t kSchema = 1;

    CUserGroup() = default;
    CUserGroup(const CUserGroup& source) : CDVObject() { CopyFrom(source); }

    void Serialize(CArchive& ar) override;

    // The member list, every entry equal to a user ID at once; the renames say whether any changed.
    void RemoveMember(const std::string& userId);
    bool RenameMember(const std::string& oldId, const std::string& newId);
    // The group lists the user exactly when `groups` names this group.
    bool UpdateMembership(const std::vector<std::string>& groups, const std::string& userId);

    std::string m_name;
    std::string m_description;
    std::vector<std::string> m_members;
};
