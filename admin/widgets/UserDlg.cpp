/*
 * Puts five pages over one user record and runs the sheet until its result can be sent or it is
 * given up. With a connection that has users, the constructor installs a watcher and asks the
 * engine for the user's counters; they go into the record and from there to the accounting page.
 * The watch ends in done or in the destructor, whichever comes first. RunUserSheet owns the copy
 * being edited and turns it into a membership plan after OK.
 */
#include "admin/widgets/UserDlg.h"

#include "admin/core/MembershipPlan.h"
#include "admin/core/ServerConnection.h"
#include "admin/core/UserAccountingForm.h"
#include "admin/core/UserItems.h"
#include "admin/core/UserRules.h"
#include "admin/widgets/Artwork.h"
#include "admin/widgets/SelectGroupsDlg.h"
#include "admin/widgets/UserAccounting.h"
#include "admin/widgets/UserAssumePage.h"
#include "admin/widgets/UserAudit.h"
#include "admin/widgets/UserInfo.h"
#include "admin/widgets/UserMessages.h"
#include "platform/Format.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/User.h"

namespace {

constexpr int32_t kUserIconId = 215;

// The connection's users and groups: where the sheet reads them, and only here.
struct UserLists {
    CDVUsers* users = nullptr;
    const ItemRecords* userRecords = nullptr;
    const ItemRecords* groupRecords = nullptr;
};
const ItemRecords kNoRecords;

// Each pointer stays null when its part is absent, so callers test the one they need. The pointers
// lead into the connection's own lists; ask again after a dialog has run instead of keeping them.
UserLists ListsOf(CServerConnection* connection) {
    CDVUsersAndGroups* both = connection ? connection->UsersAndGroups() : nullptr;
    if (!both) return {};
    UserLists lists;
    lists.users = both->Users();
    if (lists.users) lists.userRecords = &lists.users->Records();
    if (both->Groups()) lists.groupRecords = &both->Groups()->Records();
    return lists;
}

// "Select Groups" over the connection's groups; none without a connection.
CUserInGroups::GroupPicker SelectGroups(CServerConnection* connection) {
    if (!connection) return {};
    // The picker holds a guarded pointer because the connection can go while the sheet is open. It
    // then returns no names, the same as a cancel.
    return [connection = QPointer<CServerConnection>(connection)](const std::vector<std::string>& leaveOut,
                                                                  QWidget* parent) {
        if (!connection) return std::vector<std::string>();
        CSelectGroupsDlg dialog(*connection, leaveOut, parent);
        return dialog.exec() == QDialog::Accepted ? dialog.Result() : std::vector<std::string>();
    };
}

}  // namespace

CUserDlg::CUserDlg(CServerConnection* connection, CUser& user, CUserInGroups::GroupPicker pickGroups,
                   QWidget* parent)
    : CPropertySheet(kCaption, kHelpButton, parent),
      m_connection(connection),
      m_user(user),
      m_info(new CUserInfo(user, this)),
      m_assume(new CUserAssumePage(user, this)),
      m_groups(new CUserInGroups(
          user, ListsOf(connection).groupRecords ? *ListsOf(connection).groupRecords : kNoRecords,
          pickGroups ? std::move(pickGroups) : SelectGroups(connection), this)),
      m_accounting(new CUserAccounting(user, this)),
      m_audit(new CUserAudit(user, this)) {
    // The order fixes the page numbers: User Info is page 0, which RunUserSheet counts on for a
    // new user.
    for (CPropertyPage* page :
         std::initializer_list<CPropertyPage*>{m_info, m_assume, m_groups, m_accounting, m_audit})
        AddPage(page);
    RememberActivePageIn(&s_startPage);
    setWindowIcon(artwork::TreeIcon(kUserIconId));
    connect(m_info, &CUserInfo::namesChanged, this, &CUserDlg::UpdateCaption);
    // The first caption is set by hand, because the User Info page blocks its signals while it
    // fills the ID and name.
    UpdateCaption(QString::fromStdString(user.m_fullName), QString::fromStdString(user.m_userId));

    if (CDVUsers* users = ListsOf(connection).users) {
        // The watcher may outlive the sheet on the item: it looks for the sheet first.
        users->SetUserWatcher([sheet = QPointer<CUserDlg>(this)](int32_t code, const CUser& received) {
            if (sheet) sheet->OnCounters(code, received);
        });
        // Set only when a watcher was installed, so that StopWatching sends nothing for a sheet
        // that never watched.
        m_watching = true;
        // The code followed by an ID starts the watch; StopWatching sends the same code alone to
        // end it.
        connection->SendText(Format("%d %s", CFG_WATCH_USER, user.m_userId.c_str()));
    }
}

CUserDlg::~CUserDlg() {
    StopWatching();
}

void CUserDlg::UpdateCaption(const QString& displayName, const QString& userId) {
    QString caption = users::SheetCaption(windowTitle(), displayName, userId);
    if (caption != windowTitle()) setWindowTitle(caption);
}

void CUserDlg::done(int result) {
    StopWatching();
    CPropertySheet::done(result);
}

// The record comes first, because Reload shows the counters that the record holds.
void CUserDlg::OnCounters(int32_t code, const CUser& received) {
    CUserAccountingForm::TakeCounters(code, received, m_user);
    m_accounting->Reload();
}

// A normal close gets here twice, from done and from the destructor; the flag makes the second
// call do nothing. If the connection or its users have gone, there is no watcher to clear and
// nothing is sent.
void CUserDlg::StopWatching() {
    if (!m_watching) return;
    m_watching = false;
    if (CDVUsers* users = ListsOf(m_connection).users) {
        users->SetUserWatcher({});
        m_connection->SendCode(CFG_WATCH_USER);
    }
}

bool RunUserSheet(CServerConnection* connection, const CUser* user, QWidget* parent,
                  CUserInGroups::GroupPicker pickGroups) {
    bool isNew = user == nullptr;
    // The connection may go while the sheet is open (a logout, the engine closing).
    QPointer<CServerConnection> alive(connection);
    // The list may drop its record while the sheet is open.
    const std::string oldId = isNew ? std::string() : user->m_userId;
    CUser copy = isNew ? CUser() : *user;
    if (isNew) CUserDlg::s_startPage = 0;
    for (;;) {
        // `pickGroups` is copied and not moved, since each pass of the loop builds a new sheet
        // with it. The pages wrote into `copy` on OK, so the next sheet starts from those values.
        CUserDlg sheet(connection, copy, pickGroups, parent);
        // `alive` has to be tested before the raw `connection` is used again. With a null
        // connection the result is false even after OK, as there is nowhere to send to.
        if (sheet.exec() != QDialog::Accepted || !alive) return false;
        // Read after the sheet has closed, so the ID is checked against the users as they are now.
        UserLists lists = ListsOf(connection);
        if (!lists.userRecords) return false;
        if (int message = users::CheckUserId(*lists.userRecords, copy, isNew)) {
            users::ShowMessage(parent, message, CUserDlg::kCaption);
            continue;
        }
        // An edit needs both IDs, because the copy may carry a new one: renaming "ann" to "anna"
        // passes "ann" as oldId and "anna" inside `copy`.
        CMembershipPlan plan = isNew ? membership::NewUser(copy, lists.groupRecords)
                                     : membership::EditUser(oldId, copy, lists.groupRecords);
        return membership::Send(*connection, plan);
    }
}
