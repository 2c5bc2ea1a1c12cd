// "User Group": one group's name, description and members. OK refuses an empty name and one another
// group has, and sends the group with every user brought in line with its members.
#pragma once

#include <memory>
#include <string>

#include "ui/RecordDialog.h"

class CDialogList;
class CDialogListModel;
class CServerConnection;
class CUserGroup;
class QLineEdit;
class QPushButton;

class CUserGroupDlg : public CRecordDialog {
    Q_OBJECT
  public:
    static constexpr const char* kCaption = "User Group";
    static constexpr const char* kListName = "User Group Dialog Members List";

    // `isNew`: the group is not stored yet.
    CUserGroupDlg(CServerConnection& connection, const CUserGroup& group, bool isNew,
                  QWidget* parent = nullptr);
    ~CUserGroupDlg() override;

    QLineEdit* NameEdit() const { return m_name; }
    QLineEdit* DescriptionEdit() const { return m_description; }
    CDialogList* Members() const { return m_members; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* RemoveButton() const { return m_remove; }

    void Add();
    void Remove();

  protected:
    void Store(CDVObject& record) override;
    bool Send() override;

  private:
    CUserGroup& Group();
    // The connection's user of that ID joins the list; an ID it does not hold is left out.
    bool Show(const std::string& userId);
    void UpdateButtons();

    CServerConnection& m_connection;
    std::string m_oldName;
    QLineEdit* m_name;
    QLineEdit* m_description;
    std::unique_ptr<CDialogListModel> m_model;
    CDialogList* m_members;
    QPushButton* m_add;
    QPushButton* m_remove;
};

// Runs the dialog on a copy of `group` (a new group when null); true when it was sent.
bool RunGroupDialog(CServerConnection& connection, const CUserGroup* group, QWidget* parent);
