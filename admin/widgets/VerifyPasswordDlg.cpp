#include "admin/widgets/VerifyPasswordDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

CVerifyPasswordDlg::CVerifyPasswordDlg(std::string oldPassword, std::string newPassword, QWidget* parent)
    : QDialog(parent), m_expectedOld(std::move(oldPassword)), m_expectedNew(std::move(newPassword)) {
    setWindowTitle("Verify Password Change");
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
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
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void CVerifyPasswordDlg::accept() {
    // Byte for byte: an empty expected password is matched by an empty text.
    if (m_old->text().toStdString() != m_expectedOld) {
        QMessageBox::warning(this, windowTitle(), kOldWrong);
        m_old->setFocus();
        return;
    }
    if (m_new->text().toStdString() != m_expectedNew) {
        QMessageBox::warning(this, windowTitle(), kNewWrong);
        m_new->setFocus();
        return;
    }
    QDialog::accept();
}
