/*
 * Fills the base dialog's model with the connection's users, minus those whose IDs the caller
 * wants left out.
 */
#include "admin/widgets/SelectUsersDlg.h"

#include <algorithm>

#include "admin/core/HelpIds.h"
#include "admin/core/TrevalloStrings.h"
#include "admin/widgets/SelectionLists.h"
#include "shared/records/User.h"
#include "ui/core/DialogListModel.h"

CSelectUsersDlg::CSelectUsersDlg(const CServerConnection& connection,
                                 const std::vector<std::string>& leaveOut, QWidget* parent)
    : CSelectNamesDlg({"Select Users", help_id::kSelectUsers, "Select User Dialog Users List", "Users", 214,
                       trevallo::kNoUsersToSelect},
                      selection_lists::UsersModel({90, 125, 159}), parent) {
    // The base constructor has already taken the model, so Model() is usable here. IDs are
    // compared exactly, case included, although the list sorts without case.
    for (const CUser* user : selection_lists::ConnectionUsers(connection))
        if (std::find(leaveOut.begin(), leaveOut.end(), user->m_userId) == leaveOut.end()) Model().Add(*user);
}
