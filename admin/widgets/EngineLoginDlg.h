// Asks which engine to log in to and with which administrator login. It offers the ten most recent
// servers, newest first, with each one's port, user ID and remembered password; OK stores the chosen
// server as the newest entry and leaves the typed password with the application for the login.
#pragma once

#include <QDialog>

#include "admin/core/ServerList.h"

class CTrevalloApp;
class QCheckBox;
class QComboBox;
class QLineEdit;

class CEngineLoginDlg : public QDialog {
  public:
    static constexpr int kMaxPort = 32000;

    explicit CEngineLoginDlg(CTrevalloApp& app, QWidget* parent = nullptr);

    void accept() override;
    // After OK: whether the chosen server was not in the saved list before.
    bool AddedServer() const { return m_added; }

    // For the tests: the controls as a user reaches them.
    QComboBox* ServerBox() const { return m_server; }
    QLineEdit* PortBox() const { return m_port; }
    QLineEdit* UserBox() const { return m_user; }
    QLineEdit* PasswordBox() const { return m_password; }
    QCheckBox* RememberBox() const { return m_remember; }

  private:
    void Fill(const CServerEntry& entry);
    void OnServerChosen(int row);

    CTrevalloApp& m_app;
    CServerList m_list;
    QComboBox* m_server;
    QLineEdit* m_port;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QCheckBox* m_remember;
    bool m_added = false;
};
