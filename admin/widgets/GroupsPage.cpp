/*
 * Shows the groups side of a users and groups selection as a preferences page, leaving the content
 * to a CSelectionPageBody that reloads on activation.
 */
#include "admin/widgets/GroupsPage.h"

#include "admin/core/HelpIds.h"

CGroupsPage::CGroupsPage(CUsersAndGroups& selection, const CServerConnection& connection, QString noun,
                         QWidget* parent)
    : CSAPrefsSubDlg(help_id::kGroupsPage, parent),
      m_body(CSelectionPageBody::Groups(), selection, connection, std::move(noun)) {
    setWindowTitle("Groups");
}

bool CGroupsPage::OnActivatePage() {
    if (IsCreated()) m_body.Reload();
    return true;
}
