// "Verify Password Change": the old and the new password typed once more before the engine's
// configuration login changes.
#pragma once

#include <string>

#include "ui/CheckedDialog.h"

class QLineEdit;

class CVerifyPasswordDlg : public CCheckedDialog {
  public:
    static constexpr const char* kOldWrong =
        "The old password you entered does not match\nthe original password.  Please try again.";
    static constexpr const char* kNewWrong = "The new password is not correct.\nPlease try again.";
    static constexpr int64_t kHelpId = 180;

    CVerifyPasswordDlg(std::string oldPassword, std::string newPassword, QWidget* parent = nullptr);

    QLineEdit* OldBox() const { return m_old; }
    QLineEdit* NewBox() const { return m_new; }

  private:
    QLineEdit* m_old;
    QLineEdit* m_new;
};
