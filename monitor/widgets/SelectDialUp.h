// "Select Dial-Up": picks an entry of this computer and dials it; `done` runs once, with true when
// the dial succeeded. Shown without a nested event loop; the window, deleted once it closes.
#pragma once

#include <QDialog>
#include <functional>

class CMonitorApp;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class CSelectDialUp;

CSelectDialUp* OpenSelectDialUp(CMonitorApp& app, QWidget* parent, std::function<void(bool connected)> done);

// The entries come from the list command, the user name and password from what was kept; Connect
// keeps the three and dials, showing "Dialer Status". Accepted once a dial brought the link up.
class CSelectDialUp : public QDialog {
    Q_OBJECT
  public:
    static constexpr const char* kNoEntries = "No Dial-Up Connections found.";

    CSelectDialUp(CMonitorApp& app, QWidget* parent = nullptr);

    QComboBox* Entries() const { return m_entries; }
    QLineEdit* UserName() const { return m_userName; }
    QLineEdit* Password() const { return m_password; }
    QPushButton* ConnectButton() const { return m_connect; }
    // Whether the entries have been listed yet.
    bool IsFilled() const { return m_filled; }

  private:
    void Fill(const QStringList& names);
    void OnConnect();

    CMonitorApp& m_app;
    QComboBox* m_entries;
    QLineEdit* m_userName;
    QLineEdit* m_password;
    QLabel* m_userLabel;
    QLabel* m_passwordLabel;
    QLabel* m_entryLabel;
    QPushButton* m_connect;
    bool m_filled = false;
};
