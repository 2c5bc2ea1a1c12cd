/*
 * Puts a users page and a groups page over one shared selection into a sheet and ties its front
 * page to a program-wide number.
 */
#include "admin/widgets/UsersAndGroupsDlg.h"

#include "admin/widgets/Artwork.h"

namespace {

// Program-wide: every such sheet opens where the last one was left.
int s_startPage = 0;

}  // namespace

CUsersAndGroupsDlg::CUsersAndGroupsDlg(CUsersAndGroups& selection, const CServerConnection& connection,
                                       int32_t iconId, const QString& caption, const QString& noun,
                                       QWidget* parent)
    : CPropertySheet(caption, kHelpButton, parent),
      m_users(new CUsersTab(selection, connection, noun, this)),
      m_groups(new CGroupsTab(selection, connection, noun, this)) {
    setWindowIcon(artwork::TreeIcon(iconId));
    // Pages count in the order they are added, so the initial s_startPage of 0 means the users
    // page.
    AddPage(m_users);
    AddPage(m_groups);
    RememberActivePageIn(&s_startPage);
}
