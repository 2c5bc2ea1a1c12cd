// The engine's user-login settings: whether a user must log in when not assumed, and after how long
// an idle user is logged off.
#pragma once

#include "admin/widgets/FormView.h"

class QCheckBox;
class QLineEdit;

class CUserOptionsView : public CDVFormView {
  public:
    explicit CUserOptionsView(const ViewContext& context);

    QCheckBox* ForceLogin() const { return m_forceLogin; }
    QLineEdit* IdleTime() const { return m_idleTime; }

  private:
    QCheckBox* m_forceLogin;
    QLineEdit* m_idleTime;
};
