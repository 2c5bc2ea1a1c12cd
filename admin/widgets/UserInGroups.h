// The user sheet's "Groups" page: the connection's groups that the user's group list names, in the
// connection's order. The page changes the sheet's record at once; the groups' side follows when the
// user is sent.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shared/records/DVObject.h"
#include "ui/PropertyPage.h"

class CDialogList;
class CDialogListModel;
class CUser;
class QPushButton;

class CUserInGroups : public CPropertyPage {
    Q_OBJECT
  public:
    static constexpr const char* kListName = "User In Groups List";
    // Asks which groups to add, leaving out the names given; the chosen names.
    using GroupPicker =
        std::function<std::vector<std::string>(const std::vector<std::string>& leaveOut, QWidget* parent)>;
    using Groups = std::vector<std::shared_ptr<CDVObject>>;

    // `groups`: the connection's groups as the sheet opened (shared, so a connection that goes
    // meanwhile takes none of them away). Without a picker Add is off.
    CUserInGroups(CUser& user, Groups groups, GroupPicker pick, QWidget* parent = nullptr);
    ~CUserInGroups() override;

    CDialogList* List() const { return m_list; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* RemoveButton() const { return m_remove; }

    void Add();
    void Remove();

  protected:
    void OnInitPage() override;

  private:
    void Show(const std::string& name);
    void UpdateButtons();

    CUser& m_user;
    Groups m_groups;
    GroupPicker m_pick;
    std::unique_ptr<CDialogListModel> m_model;
    CDialogList* m_list;
    QPushButton* m_add;
    QPushButton* m_remove;
};
