/*
 * Stacks a body layout above a button box and lets OK through only when the field checks pass. The
 * box's accepted signal reaches the overridden accept(), which either shows the first refusal and
 * stays open or hands over to Commit(). The Help button and F1 both end in ShowHelp(), which asks
 * for the help seam at each use.
 */
#include "ui/CheckedDialog.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/MessageBoxIcon.h"
#include "ui/core/HelpSeam.h"

CCheckedDialog::CCheckedDialog(const QString& title, int64_t helpId,
                               QDialogButtonBox::StandardButtons buttons, QWidget* parent)
    : QDialog(parent),
      m_helpId(helpId),
      m_body(new QVBoxLayout),
      m_buttons(new QDialogButtonBox(buttons, this)) {
    setWindowTitle(title);
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(m_body);
    layout->addWidget(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // With no topic m_help stays null, and the key and show handlers test that pointer.
    if (m_helpId == 0) return;
    m_help = m_buttons->addButton(QDialogButtonBox::Help);
    m_help->setEnabled(CHelpSeam::Shown() != nullptr);
    connect(m_help, &QPushButton::clicked, this, &CCheckedDialog::ShowHelp);
}

// F1 reaches the dialog from whichever field has the focus, as the fields leave it alone.
void CCheckedDialog::keyPressEvent(QKeyEvent* event) {
    // F1 with a modifier such as Shift goes on to QDialog.
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier && m_help) {
        ShowHelp();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CCheckedDialog::showEvent(QShowEvent* event) {
    // The viewer may have come or gone since the dialog was made.
    if (m_help) m_help->setEnabled(CHelpSeam::Shown() != nullptr);
    QDialog::showEvent(event);
}

void CCheckedDialog::ShowHelp() const {
    if (CHelpSeam* seam = CHelpSeam::Shown()) seam->ShowTopic(m_helpId);
}

void CCheckedDialog::accept() {
    if (std::optional<CFieldChecks::Failure> failure = m_checks.FirstRefusal()) {
        Refuse(failure->refusal);
        // Runs once the message box has closed, as exec() blocks until then; a field that is not a
        // widget gets no focus.
        if (auto* field = qobject_cast<QWidget*>(failure->field)) field->setFocus();
        return;
    }
    Commit();
}

void CCheckedDialog::Refuse(const CRefusal& refusal) {
    QMessageBox box(MessageBoxIconOf(refusal.style), windowTitle(), QString::fromStdString(refusal.text),
                    QMessageBox::Ok, this);
    box.exec();
}
