// Shows the ad database date just set, as text and as its number, for the administrator to copy
// into the web master's values; nothing here changes them.
#pragma once

#include <cstdint>

#include "ui/CheckedDialog.h"

class QLineEdit;

class CNewAdDateDlg : public CCheckedDialog {
  public:
    CNewAdDateDlg(int64_t date, QWidget* parent = nullptr);

    QLineEdit* DateBox() const { return m_date; }
    QLineEdit* ValueBox() const { return m_value; }

  private:
    QLineEdit* m_date;
    QLineEdit* m_value;
};
