// The Users and Groups lists of Users and Groups: new, edit, delete, and for users enable and
// disable. Each change goes to the engine with the other side's records brought in line (a user's
// groups and a group's members name each other); the rows follow the engine's notices.
#pragma once

#include "admin/widgets/CommandIds.h"
#include "admin/widgets/ItemListView.h"

class CDVGroups;
class CDVUsers;
class CServerConnection;
class CUser;
class CUserGroup;

class CUsersListView : public CItemListView {
  public:
    static constexpr int32_t kEnable = cmd::kEnableUsers;
    static constexpr int32_t kDisable = cmd::kDisableUsers;

    explicit CUsersListView(const ViewContext& context);
    ~CUsersListView() override;

    bool TakesCommand(int32_t command) const override;
    void OnCommand(int32_t command) override;

  protected:
    void FillContextMenu(CPopupMenuBuilder& menu, bool onRow) override;
    void OpenSelected() override;
    void AddRecord() override;
    void DeleteSelected() override;

  private:
    void SetEnabled(bool enabled);
    std::vector<const CUser*> SelectedUsers() const;
};

class CUserGroupsListView : public CItemListView {
  public:
    explicit CUserGroupsListView(const ViewContext& context);
    ~CUserGroupsListView() override;

    bool TakesCommand(int32_t command) const override;

  protected:
    void FillContextMenu(CPopupMenuBuilder& menu, bool onRow) override;
    void OpenSelected() override;
    void AddRecord() override;
    void DeleteSelected() override;
};
