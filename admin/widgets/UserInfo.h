// The user sheet's "User Info" page: the user ID, real name, password twice, description and the
// account's switches. The password may be changed by the user only while no change is forced, and a
// change can be forced only while the user may make it.
#pragma once

#include "ui/PropertyPage.h"

class CUser;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

class CUserInfo : public CPropertyPage {
    Q_OBJECT
  public:
    explicit CUserInfo(CUser& user, QWidget* parent = nullptr);

    QLineEdit* UserIdBox() const { return m_userId; }
    QLineEdit* NameBox() const { return m_name; }
    QLineEdit* PasswordBox() const { return m_password; }
    QLineEdit* ConfirmBox() const { return m_confirm; }
    QPlainTextEdit* DescriptionBox() const { return m_description; }
    QCheckBox* EnabledBox() const { return m_enabled; }
    QCheckBox* MayChangeBox() const { return m_mayChange; }
    QCheckBox* MustChangeBox() const { return m_mustChange; }

    bool ValidatePage() override;
    bool CanLeavePage() override { return ValidatePage(); }
    void OnOK() override;

  signals:
    // The name or the ID as typed so far.
    void namesChanged(const QString& displayName, const QString& userId);

  protected:
    void OnInitPage() override;

  private:
    void ApplyPasswordRule();

    CUser& m_user;
    QLineEdit* m_userId;
    QLineEdit* m_name;
    QLineEdit* m_password;
    QLineEdit* m_confirm;
    QPlainTextEdit* m_description;
    QCheckBox* m_enabled;
    QCheckBox* m_mayChange;
    QCheckBox* m_mustChange;
};
