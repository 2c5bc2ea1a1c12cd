// The users side of a selection of users and groups, as a page of the tree-of-pages dialog.
#pragma once

#include "admin/core/TrevalloStrings.h"
#include "admin/widgets/SelectionPageBody.h"
#include "ui/SAPrefsSubDlg.h"

class CUsersPage : public CSAPrefsSubDlg {
    Q_OBJECT
  public:
    // `noun` names what the selection belongs to in the page's text.
    CUsersPage(CUsersAndGroups& selection, const CServerConnection& connection,
               QString noun = trevallo::kProxyServer, QWidget* parent = nullptr);

    CSelectionPageBody& Body() { return m_body; }
    bool OnActivatePage() override;

  protected:
    void OnInitPage() override { m_body.Build(*this); }

  private:
    CSelectionPageBody m_body;
};
