/*
 * Asks for two passwords and hands the base dialog one check per box, each comparing the typed
 * text with the string given to the constructor.
 */
#include "admin/widgets/VerifyPasswordDlg.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Byte for byte: an empty expected password is matched by an empty text.
CFieldChecks::Check Matches(const QLineEdit* box, std::string expected, const char* refusal) {
    // The check outlives this call, so it owns its copy of the expected text. It keeps only
    // pointers to the box, a child of the dialog, and to the refusal, a constant of the class.
    return [box, expected = std::move(expected), refusal]() -> std::optional<CRefusal> {
        // toStdString() gives UTF-8, so the expected string must be UTF-8 too; case and blanks
        // count.
        if (box->text().toStdString() == expected) return std::nullopt;
        return CRefusal{refusal};
    };
}

}  // namespace

CVerifyPasswordDlg::CVerifyPasswordDlg(std::string oldPassword, std::string newPassword, QWidget* parent)
    : CCheckedDialog("Verify Password Change", kHelpId, QDialogButtonBox::Ok | QDialogButtonBox::Cancel,
                     parent) {
    auto* form = new QFormLayout;
    m_old = new QLineEdit(this);
    m_new = new QLineEdit(this);
    for (QLineEdit* edit : {m_old, m_new})
        edit->setEchoMode(QLineEdit::Password);
    auto* oldLabel = new QLabel("&Old Password:", this);
    auto* newLabel = new QLabel("&Verify New Password:", this);
    oldLabel->setBuddy(m_old);
    newLabel->setBuddy(m_new);
    form->addRow(oldLabel, m_old);
    form->addRow(newLabel, m_new);
    Body()->addLayout(form);
    AddCheck(m_old, Matches(m_old, std::move(oldPassword), kOldWrong));
    AddCheck(m_new, Matches(m_new, std::move(newPassword), kNewWrong));
}
