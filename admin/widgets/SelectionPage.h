// The users or the groups side of a selection of users and groups, as a page of a tabbed sheet
// (CUsersTab, CGroupsTab) or of the tree-of-pages dialog (CUsersPage, CGroupsPage): one body on each
// of the two page bases.
#pragma once

#include "admin/core/HelpIds.h"
#include "admin/core/TrevalloStrings.h"
#include "admin/widgets/SelectionPageBody.h"
#include "ui/PropertyPage.h"
#include "ui/SAPrefsSubDlg.h"

template <typename PageBase, bool kUsers>
class CSelectionPage : public PageBase {
  public:
    // `noun` names what the selection belongs to in the page's text.
    CSelectionPage(CUsersAndGroups& selection, const CServerConnection& connection,
                   QString noun = trevallo::kProxyServer, QWidget* parent = nullptr)
        : PageBase(kUsers ? help_id::kUsersPage : help_id::kGroupsPage, parent),
          m_body(kUsers ? CSelectionPageBody::Users() : CSelectionPageBody::Groups(), selection, connection,
                 std::move(noun)) {
        this->setWindowTitle(kUsers ? "Users" : "Groups");
    }

    CSelectionPageBody& Body() { return m_body; }
    // The other side may have changed "Everyone" meanwhile.
    bool OnActivatePage() override {
        if (this->IsCreated()) m_body.Reload();
        return true;
    }

  protected:
    void OnInitPage() override { m_body.Build(*this); }

  private:
    CSelectionPageBody m_body;
};

using CUsersTab = CSelectionPage<CPropertyPage, true>;
using CGroupsTab = CSelectionPage<CPropertyPage, false>;
using CUsersPage = CSelectionPage<CSAPrefsSubDlg, true>;
using CGroupsPage = CSelectionPage<CSAPrefsSubDlg, false>;
