// The "DHCP Scope" page of the DHCP service's settings: the service's scopes, added, edited and
// removed through the scope sheet. Changes go into the edited service at once.
#pragma once

#include "admin/widgets/ProxyFormPage.h"
#include "ui/ListButtons.h"

class CDHCPProxy;
class CDHCPScope;
class CDialogList;
class CDialogListModel;
class QPushButton;

class CProxyDHCPScope : public CProxyFormPage {
    Q_OBJECT
  public:
    static constexpr const char* kListName = "DHCP Scope List";

    CProxyDHCPScope(const proxy_pages::ServicePage& planned, CDHCPProxy& proxy);
    ~CProxyDHCPScope() override;

    CDialogList* List() const { return m_list; }
    QPushButton* AddButton() const { return m_buttons->AddButton(); }
    QPushButton* EditButton() const { return m_buttons->EditButton(); }
    QPushButton* RemoveButton() const { return m_buttons->RemoveButton(); }

    void Add();
    void Edit();
    void Remove();

  protected:
    void Build() override;

  private:
    CDHCPScope* ScopeOf(int row) const;
    // Runs the sheet until OK gives a name no other scope (than `self`) has.
    bool RunUnique(CDHCPScope& edited, const CDHCPScope* self);

    CDHCPProxy& m_service;
    CDialogListModel* m_model = nullptr;
    CDialogList* m_list = nullptr;
    CListButtons* m_buttons = nullptr;
};
