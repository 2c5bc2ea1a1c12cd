/*
 * Shows a user's identity, password, description and account flags, and writes them back on OK.
 * OnInitPage fills the fields from the record, ValidatePage tests the ID and the two passwords
 * without writing, and OnOK writes without testing, so it relies on a validation that passed.
 * Typing in the ID or name sends namesChanged, by which the sheet can follow the text before it is
 * stored.
 */
#include "admin/widgets/UserInfo.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "admin/core/HelpIds.h"
#include "admin/core/UserRules.h"
#include "admin/widgets/UserMessages.h"
#include "shared/records/User.h"

namespace {

// The one message that concerns the ID field; ValidatePage uses it to choose where the focus goes.
constexpr int kUserIdEmpty = 307;

// The label becomes the field's buddy, so the letter marked with & in it moves the focus to the
// field. Returns the field it was given.
template <class Field>
Field* AddRow(QFormLayout* form, const char* label, Field* field) {
    auto* title = new QLabel(label, field->parentWidget());
    title->setBuddy(field);
    form->addRow(title, field);
    return field;
}

}  // namespace

CUserInfo::CUserInfo(CUser& user, QWidget* parent)
    : CPropertyPage(help_id::kUserInfo, parent),
      m_user(user),
      m_userId(new QLineEdit(this)),
      m_name(new QLineEdit(this)),
      m_password(new QLineEdit(this)),
      m_confirm(new QLineEdit(this)),
      m_description(new QPlainTextEdit(this)),
      m_enabled(new QCheckBox("&Account enabled", this)),
      m_mayChange(new QCheckBox("Allow user to c&hange password", this)),
      m_mustChange(new QCheckBox("User &must change password at next logon", this)) {
    setWindowTitle("User Info");
    m_password->setEchoMode(QLineEdit::Password);
    m_confirm->setEchoMode(QLineEdit::Password);
    // Tab moves on to the next field instead of putting a tab into the text.
    m_description->setTabChangesFocus(true);
    m_description->setFixedHeight(m_description->fontMetrics().lineSpacing() * 4);
    auto* form = new QFormLayout;
    AddRow(form, "&User ID:", m_userId);
    AddRow(form, "&Real Name:", m_name);
    AddRow(form, "&Password:", m_password);
    AddRow(form, "Con&firm Password:", m_confirm);
    AddRow(form, "&Description:", m_description);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    for (QCheckBox* box : {m_enabled, m_mayChange, m_mustChange})
        layout->addWidget(box);
    layout->addStretch(1);
    // `clicked` does not fire for setChecked, so OnInitPage calls the rule itself after filling
    // the boxes.
    connect(m_mayChange, &QCheckBox::clicked, this, &CUserInfo::ApplyPasswordRule);
    connect(m_mustChange, &QCheckBox::clicked, this, &CUserInfo::ApplyPasswordRule);
    auto names = [this] { emit namesChanged(m_name->text(), m_userId->text()); };
    connect(m_userId, &QLineEdit::textChanged, this, names);
    connect(m_name, &QLineEdit::textChanged, this, names);
}

void CUserInfo::OnInitPage() {
    // Without the blockers, setting the ID would send namesChanged while the name is still empty.
    // They last until the function returns.
    QSignalBlocker quietId(m_userId), quietName(m_name);
    m_userId->setText(QString::fromStdString(m_user.m_userId));
    m_name->setText(QString::fromStdString(m_user.m_fullName));
    m_password->setText(QString::fromStdString(m_user.m_password));
    // Both boxes get the stored password, so they agree until one of them is edited.
    m_confirm->setText(QString::fromStdString(m_user.m_password));
    m_description->setPlainText(QString::fromStdString(m_user.m_description));
    m_enabled->setChecked(m_user.m_enabled != 0);
    m_mayChange->setChecked(m_user.m_mayChangePassword != 0);
    m_mustChange->setChecked(m_user.m_mustChangePassword != 0);
    ApplyPasswordRule();
}

// Keeps the user from having to change a password they may not change. With both ticked, "allow"
// is locked on until "must" is cleared; with "allow" cleared, "must" is locked off. With only
// "allow" ticked, both can be clicked.
void CUserInfo::ApplyPasswordRule() {
    m_mayChange->setEnabled(!m_mustChange->isChecked());
    m_mustChange->setEnabled(m_mayChange->isChecked());
}

bool CUserInfo::ValidatePage() {
    int message = users::CheckUserInfo(m_userId->text().toStdString(), m_password->text().toStdString(),
                                       m_confirm->text().toStdString());
    if (message == 0) return true;
    // Message 307 sends the focus to the ID; other messages send it to the first password box,
    // even when the confirmation was the one mistyped.
    users::ShowMessage(this, message);
    (message == kUserIdEmpty ? m_userId : m_password)->setFocus();
    return false;
}

// Disabled boxes are stored too: while "must change" is ticked, "allow" is greyed but still
// written as 1. Text goes out as UTF-8 through toStdString, which matches the fromStdString in
// OnInitPage.
void CUserInfo::OnOK() {
    m_user.m_userId = m_userId->text().toStdString();
    m_user.m_enabled = m_enabled->isChecked() ? 1 : 0;
    m_user.m_mayChangePassword = m_mayChange->isChecked() ? 1 : 0;
    m_user.m_description = m_description->toPlainText().toStdString();
    m_user.m_mustChangePassword = m_mustChange->isChecked() ? 1 : 0;
    m_user.m_password = m_password->text().toStdString();
    m_user.m_fullName = m_name->text().toStdString();
}
