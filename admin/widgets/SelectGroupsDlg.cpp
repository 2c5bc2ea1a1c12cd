/*
 * Fills a name-selection dialog with the groups of a connection, less those the caller names.
 */
#include "admin/widgets/SelectGroupsDlg.h"

#include <algorithm>

#include "admin/core/HelpIds.h"
#include "admin/core/TrevalloStrings.h"
#include "admin/widgets/SelectionLists.h"
#include "shared/records/UserGroup.h"
#include "ui/core/DialogListModel.h"

CSelectGroupsDlg::CSelectGroupsDlg(const CServerConnection& connection,
                                   const std::vector<std::string>& leaveOut, QWidget* parent)
    : CSelectNamesDlg({"Select Groups", help_id::kSelectGroups, "Select Group Dialog Groups List", "Groups",
                       218, trevallo::kNoGroupsToSelect},
                      selection_lists::GroupsModel({125, 195}), parent) {
    // The list is filled once, here, when the base class already has its model. A group is dropped
    // only if its whole name matches; an empty leaveOut keeps them all.
    for (const CUserGroup* group : selection_lists::ConnectionGroups(connection))
        if (std::find(leaveOut.begin(), leaveOut.end(), group->m_name) == leaveOut.end()) Model().Add(*group);
}
