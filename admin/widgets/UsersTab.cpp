/*
 * The same users body as a property sheet page, refilled on activation.
 */
#include "admin/widgets/UsersTab.h"

#include "admin/core/HelpIds.h"

CUsersTab::CUsersTab(CUsersAndGroups& selection, const CServerConnection& connection, QString noun,
                     QWidget* parent)
    : CPropertyPage(help_id::kUsersPage, parent),
      m_body(CSelectionPageBody::Users(), selection, connection, std::move(noun)) {
    setWindowTitle("Users");
}

bool CUsersTab::OnActivatePage() {
    // The groups page edits the same selection, so the list is read afresh; before creation there
    // is nothing to refill.
    if (IsCreated()) m_body.Reload();
    return true;
}
