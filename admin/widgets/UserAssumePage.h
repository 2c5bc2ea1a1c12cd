// The user sheet's "Assume" page: the rules by which a machine's requests count as this user's.
// The page changes the sheet's record at once; the sheet's record is itself a copy that only OK
// sends.
#pragma once

#include "ui/ListButtons.h"
#include "ui/PropertyPage.h"

class CDialogList;
class CDialogListModel;
class CUser;
class CUserAssume;
class QPushButton;

class CUserAssumePage : public CPropertyPage {
    Q_OBJECT
  public:
    static constexpr const char* kListName = "Assume User List";

    explicit CUserAssumePage(CUser& user, QWidget* parent = nullptr);
    ~CUserAssumePage() override;

    CDialogList* List() const { return m_list; }
    QPushButton* AddButton() const { return m_buttons->AddButton(); }
    QPushButton* EditButton() const { return m_buttons->EditButton(); }
    QPushButton* RemoveButton() const { return m_buttons->RemoveButton(); }

    void Add();
    void Edit();
    void Remove();

  protected:
    void OnInitPage() override;

  private:
    // The record's own entry that a row shows.
    CUserAssume* EntryOf(int row) const;

    CUser& m_user;
    CDialogListModel* m_model;
    CDialogList* m_list;
    CListButtons* m_buttons;
};
