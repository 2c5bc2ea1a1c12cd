// The groups side of a selection of users and groups, as a page of a tabbed sheet.
#pragma once

#include "admin/core/TrevalloStrings.h"
#include "admin/widgets/SelectionPageBody.h"
#include "ui/PropertyPage.h"

class CGroupsTab : public CPropertyPage {
    Q_OBJECT
  public:
    // `noun` names what the selection belongs to in the page's text.
    CGroupsTab(CUsersAndGroups& selection, const CServerConnection& connection,
               QString noun = trevallo::kProxyServer, QWidget* parent = nullptr);

    CSelectionPageBody& Body() { return m_body; }
    bool OnActivatePage() override;

  protected:
    void OnInitPage() override { m_body.Build(*this); }

  private:
    CSelectionPageBody m_body;
};
