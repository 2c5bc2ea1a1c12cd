// A list of user or group names with an exact look-up, as a selection of users and groups holds
// twice. Every operation takes the collection's own lock, so rules can be tested while the
// configuration program changes them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/StringHash.h"
#include "platform/Sync.h"
#include "shared/records/DVObject.h"

class CUserGroupCollection : public CDVObject {
    DECLARE_SERIAL(CUserGroupCollection)
  public:
    static constexpr uint32_t kSchema = 1;

    CUserGroupCollection() = default;
    CUserGroupCollection(const CUserGroupCollection& source) : CDVObject() { CopyFrom(source); }

    void Serialize(CArchive& ar) override;

    bool Contains(std::string_view name) const;
    // Appends without looking for the name first.
    void AddGroup(const std::string& name);
    // Drops the name from the look-up and its first entry from the list.
    void RemoveGroup(const std::string& name);
    // When the old name is listed: removes it and adds the new one, in one step.
    bool Rename(const std::string& oldName, const std::string& newName);
    bool IsEmpty() const;
    std::vector<std::string> GetNames() const;

  private:
    mutable CCriticalSection m_lock;
    std::vector<std::string> m_names;
    StringSet m_index;
};
