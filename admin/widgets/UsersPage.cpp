/*
 * Wraps a selection body set up for users as a dialog page, refilling it whenever the page comes
 * to the front.
 */
#include "admin/widgets/UsersPage.h"

#include "admin/core/HelpIds.h"

CUsersPage::CUsersPage(CUsersAndGroups& selection, const CServerConnection& connection, QString noun,
                       QWidget* parent)
    : CSAPrefsSubDlg(help_id::kUsersPage, parent),
      m_body(CSelectionPageBody::Users(), selection, connection, std::move(noun)) {
    setWindowTitle("Users");
}

bool CUsersPage::OnActivatePage() {
    // Skipped until the page is created, as OnInitPage builds the body's controls.
    if (IsCreated()) m_body.Reload();
    return true;
}
