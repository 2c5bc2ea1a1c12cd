// "User Properties": the sheet of one user's pages (User Info, Assume, Groups, Accounting,
// Auditing), all over one record. While it is open the engine streams the user's counters to it.
// RunUserSheet is how a window opens it: on a copy, sent only when the sheet ends with OK.
#pragma once

#include <QPointer>

#include "admin/widgets/UserInGroups.h"
#include "ui/PropertySheet.h"

class CServerConnection;
class CUser;
class CUserAccounting;
class CUserAssumePage;
class CUserAudit;
class CUserInfo;

class CUserDlg : public CPropertySheet {
    Q_OBJECT
  public:
    static constexpr const char* kCaption = "User Properties";
    // The page in front when the last user sheet closed; the next one opens on it.
    static inline int s_startPage = 0;

    // `connection`: null works on the record alone (nothing sent, no counters). The pages write into
    // `user` on OK; `pickGroups` chooses groups for the Groups page ("Select Groups" when empty).
    CUserDlg(CServerConnection* connection, CUser& user, CUserInGroups::GroupPicker pickGroups = {},
             QWidget* parent = nullptr);
    ~CUserDlg() override;

    CUserInfo* InfoPage() const { return m_info; }
    CUserAssumePage* AssumePage() const { return m_assume; }
    CUserInGroups* GroupsPage() const { return m_groups; }
    CUserAccounting* AccountingPage() const { return m_accounting; }
    CUserAudit* AuditPage() const { return m_audit; }

    // The caption with the name and ID as typed so far.
    void UpdateCaption(const QString& displayName, const QString& userId);
    void done(int result) override;

  private:
    void OnCounters(int32_t code, const CUser& received);
    void StopWatching();

    QPointer<CServerConnection> m_connection;
    CUser& m_user;
    CUserInfo* m_info;
    CUserAssumePage* m_assume;
    CUserInGroups* m_groups;
    CUserAccounting* m_accounting;
    CUserAudit* m_audit;
    bool m_watching = false;
};

// Runs the sheet on a copy of `user` (a new user when null, opening on User Info) until it is
// cancelled or ends with a user ID no other user has (309 otherwise, and the sheet again with what
// was typed). Then the copy is sent, added or changed, and the groups follow its group list. True
// when it was sent.
bool RunUserSheet(CServerConnection* connection, const CUser* user, QWidget* parent,
                  CUserInGroups::GroupPicker pickGroups = {});
