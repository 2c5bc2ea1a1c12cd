// The sheet of one selection of users and groups: its users page and its groups page, both editing
// the selection in place (the owner gives a copy and keeps it on OK). It opens on the page that was
// in front when the last such sheet closed.
#pragma once

#include "admin/widgets/SelectionPage.h"
#include "ui/PropertySheet.h"

class CServerConnection;
class CUsersAndGroups;

class CUsersAndGroupsDlg : public CPropertySheet {
    Q_OBJECT
  public:
    // `noun` names what the selection belongs to in the pages' texts.
    CUsersAndGroupsDlg(CUsersAndGroups& selection, const CServerConnection& connection, int32_t iconId,
                       const QString& caption, const QString& noun, QWidget* parent = nullptr);

    CUsersTab* UsersTab() const { return m_users; }
    CGroupsTab* GroupsTab() const { return m_groups; }

  private:
    CUsersTab* m_users;
    CGroupsTab* m_groups;
};
