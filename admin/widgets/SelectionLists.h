// What the selection pages and the pick dialogs share: the connection's users and groups, read in
// one place, and the dialog lists that show them (columns, widths kept by list name, sorts).
#pragma once

#include <QIcon>

#include <memory>
#include <string>
#include <vector>

class CDialogList;
class CDialogListModel;
class CServerConnection;
class CUser;
class CUserGroup;
class QWidget;

namespace selection_lists {

// In the order the connection's lists hold them.
std::vector<const CUser*> ConnectionUsers(const CServerConnection& connection);
std::vector<const CUserGroup*> ConnectionGroups(const CServerConnection& connection);

// By user ID; by name then user ID; by description then user ID; all without case.
std::unique_ptr<CDialogListModel> UsersModel(const std::vector<int>& widths);
// By name; by description then name; without case.
std::unique_ptr<CDialogListModel> GroupsModel(const std::vector<int>& widths);

// The list over `model`, its widths kept in the program's section `listName`, read aloud as
// `spokenName`.
CDialogList* NewList(CDialogListModel& model, const char* listName, const QString& spokenName, QIcon rowIcon,
                     QWidget* parent);

}  // namespace selection_lists
