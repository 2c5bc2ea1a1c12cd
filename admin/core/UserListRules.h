// The Users and Groups lists' rules: one row per CUser or CUserGroup record of the item.
#pragma once

#include "admin/core/HelpIds.h"
#include "admin/core/ListRules.h"

class CUserListRules : public CListRules {
  public:
    enum Column { kUserId, kName, kDescription };
    // Row images of column 0.
    static constexpr int32_t kEnabledImage = 0;
    static constexpr int32_t kDisabledImage = 1;

    const char* ListName() const override { return "Users List"; }
    int32_t DefaultKind() const override { return 14; }
    int32_t HelpId() const override { return help_id::kUsersList; }
    const std::vector<ListColumn>& Columns() const override;
    ListHints Hints() const override;
    std::string Text(const CDVObject& record, int column) const override;
    int32_t Image(const CDVObject& record, int column) const override;
    int Compare(const CDVObject& a, const CDVObject& b, int column) const override;
};

class CGroupListRules : public CListRules {
  public:
    enum Column { kName, kDescription };

    const char* ListName() const override { return "User Groups List"; }
    int32_t DefaultKind() const override { return 3; }
    int32_t HelpId() const override { return help_id::kUserGroupsList; }
    const std::vector<ListColumn>& Columns() const override;
    ListHints Hints() const override;
    std::string Text(const CDVObject& record, int column) const override;
    int Compare(const CDVObject& a, const CDVObject& b, int column) const override;
};

namespace users {
// A description on one line: CRs dropped, each LF a blank.
std::string OneLine(const std::string& text);
}  // namespace users
