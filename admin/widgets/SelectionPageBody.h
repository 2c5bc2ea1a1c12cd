// The one body of the selection pages (users or groups side, on a tabbed sheet or in the tree of
// pages): "Everyone", the list of the named users or groups the connection has, Add and Remove. It
// edits the selection in place; its owner works on a copy and decides whether to keep it.
#pragma once

#include <QIcon>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CDialogList;
class CDialogListModel;
class CDVObject;
class CServerConnection;
class CUserGroupCollection;
class CUsersAndGroups;
class QCheckBox;
class QLabel;
class QPushButton;
class QWidget;

class CSelectionPageBody {
  public:
    // What differs between the users side and the groups side.
    struct Side {
        const char* title;
        const char* label;
        const char* listName;
        const char* spokenName;
        const char* text;  // "%1" twice: the noun
        int32_t iconId;
        CUserGroupCollection CUsersAndGroups::*names;
        std::function<std::unique_ptr<CDialogListModel>()> model;
        // The connection's records in its order, each with its name.
        std::function<std::vector<std::pair<std::string, const CDVObject*>>(const CServerConnection&)>
            records;
        // The pick dialog's chosen names; nothing when it was cancelled.
        std::function<std::optional<std::vector<std::string>>(
            const CServerConnection&, const std::vector<std::string>& leaveOut, QWidget* parent)>
            pick;
    };
    static Side Users();
    static Side Groups();

    CSelectionPageBody(Side side, CUsersAndGroups& selection, const CServerConnection& connection,
                       QString noun);
    ~CSelectionPageBody();

    // Builds the controls into the page and fills them.
    void Build(QWidget& page);
    // "Everyone" again from the selection (the other side edits the same flag).
    void Reload();
    void Add();
    void Remove();

    QCheckBox* Everyone() const { return m_everyone; }
    CDialogList* List() const { return m_list; }
    CDialogListModel& Model() const { return *m_model; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* RemoveButton() const { return m_remove; }
    QLabel* Text() const { return m_text; }

  private:
    CUserGroupCollection& Names() const;
    void Fill();
    void OnEveryone(bool checked);
    void UpdateEnabled();

    Side m_side;
    CUsersAndGroups& m_selection;
    const CServerConnection& m_connection;
    QString m_noun;
    std::unique_ptr<CDialogListModel> m_model;
    QCheckBox* m_everyone = nullptr;
    QLabel* m_label = nullptr;
    CDialogList* m_list = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
    QLabel* m_text = nullptr;
};
