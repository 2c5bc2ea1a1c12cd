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

    std::string m_name;
    std::string m_description;
    std::vector<std::string> m_members;
};
