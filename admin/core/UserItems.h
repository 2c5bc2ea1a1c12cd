// Users and Groups with its two lists.
#pragma once

#include <functional>

#include "admin/core/DVMachineItem.h"

class CUser;
class CUserGroup;

class CDVUsers : public CDVMachineItem {
  public:
    // A user dialog that follows one user's counters (codes 115 to 120).
    using UserWatcher = std::function<void(int32_t code, const CUser& user)>;
    explicit CDVUsers(CServerConnection* connection);
    void Refresh() override;
    void OnMessage(const CDVMessage& message) override;
    void FillContextMenu(std::vector<CPopupMenuItem>& menu) const override;
    bool CanCreateNew() const override { return true; }
    // The user whose user ID equals the text without case; null when none.
    const CUser* FindUser(const std::string& userId) const;
    bool SendAddGroupMember(const std::string& group, const std::string& member);
    bool SendUser(const CDVObject& user, int32_t code) { return SendObject(user, code); }
    void SetUserWatcher(UserWatcher watcher) { m_watcher = std::move(watcher); }
    // Each user whose groups change is sent (103) as a changed copy; the list follows the engine's
    // notices. A renamed group is renamed in every user; a group's members decide who names it.
    void RenameGroup(const std::string& oldName, const std::string& newName);
    void SyncGroupMembership(const CUserGroup& group);

  private:
    UserWatcher m_watcher;
};

class CDVGroups : public CDVMachineItem {
  public:
    explicit CDVGroups(CServerConnection* connection);
    void Refresh() override;
    void OnMessage(const CDVMessage& message) override;
    void FillContextMenu(std::vector<CPopupMenuItem>& menu) const override;
    bool CanCreateNew() const override { return true; }
    bool SendGroup(const CDVObject& group, int32_t code) { return SendObject(group, code); }
    // The same for groups (107): a renamed user in every group; a user's groups decide its membership.
    void RenameMember(const std::string& oldId, const std::string& newId);
    void SyncUserMembership(const CUser& user);
};

class CDVUsersAndGroups : public CDVMachineItem {
  public:
    explicit CDVUsersAndGroups(CServerConnection* connection);
    void OnMessage(const CDVMessage& message) override;
    CDVUsers* Users() const { return m_users; }
    CDVGroups* Groups() const { return m_groups; }

  private:
    CDVUsers* m_users;
    CDVGroups* m_groups;
};
