// "Verify Password Change": the old and the new password typed once more before the engine's
// configuration login changes.
#pragma once

#include <QDialog>

#include <string>

class QLineEdit;

class CVerifyPasswordDlg : public QDialog {
  public:
    static constexpr const char* kOldWrong =
        "The old password you entered does not match\nthe original password.  Please try again.";
    static constexpr const char* kNewWrong = "The new password is not correct.\nPlease try again.";

    CVerifyPasswordDlg(std::string oldPassword, std::string newPassword, QWidget* parent = nullptr);

    QLineEdit* OldBox() const { return m_old; }
    QLineEdit* NewBox() const { return m_new; }
    void accept() override;

  private:
    std::string m_expectedOld, m_expectedNew;
    QLineEdit* m_old;
    QLineEdit* m_new;
};
