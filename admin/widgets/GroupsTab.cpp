/*
 * Shows the groups side of a selection as a sheet's tab, through a CSelectionPageBody that reloads
 * on activation once the page is created.
 */
#include "admin/widgets/GroupsTab.h"

#include "admin/core/HelpIds.h"

CGroupsTab::CGroupsTab(CUsersAndGroups& selection, const CServerConnection& connection, QString noun,
                       QWidget* parent)
    : CPropertyPage(help_id::kGroupsPage, parent),
      m_body(CSelectionPageBody::Groups(), selection, connection, std::move(noun)) {
    setWindowTitle("Groups");
}

bool CGroupsTab::OnActivatePage() {
    if (IsCreated()) m_body.Reload();
    return true;
}
