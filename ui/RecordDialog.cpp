/*
 * Ties a record's edit state to a dialog: conflicts reported while it is open appear in a line of
 * text, and committing settles them before the record is stored, sent and the dialog closed.
 */
#include "ui/RecordDialog.h"

#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

CRecordDialog::CRecordDialog(CChannel& channel, const CDVObject& record, bool isNew, RecordCodes codes,
                             const QString& title, int64_t helpId, QWidget* parent)
    : CCheckedDialog(title, helpId, QDialogButtonBox::Ok | QDialogButtonBox::Cancel, parent),
      m_edit(channel, record, isNew, std::move(codes)),
      m_conflictLine(new QLabel(this)) {
    m_conflictLine->setWordWrap(true);
    // Hidden until the first conflict arrives, so it takes no room in the layout.
    m_conflictLine->hide();
    Body()->addWidget(m_conflictLine);
    connect(&m_edit, &CRecordEdit::conflicted, this, &CRecordDialog::ShowConflict);
}

void CRecordDialog::ShowConflict(CRecordEdit::Conflict conflict) {
    m_conflictLine->setText(conflict == CRecordEdit::Conflict::kDeleted ? kDeletedLine : kChangedLine);
    m_conflictLine->show();
}

void CRecordDialog::Commit() {
    CRecordEdit::Conflict conflict = m_edit.GetConflict();
    if (conflict != CRecordEdit::Conflict::kNone) {
        const char* question = conflict == CRecordEdit::Conflict::kDeleted ? kAddAgain : kOverwrite;
        // No keeps the dialog open: the edits stay to be looked at, and Cancel drops them.
        if (QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No,
                                  QMessageBox::No) != QMessageBox::Yes)
            return;
    }
    // Stored only after the question, so answering No leaves the copy untouched.
    Store(m_edit.Record());
    // A failed send keeps the dialog open with the fields intact, so OK can be tried again.
    if (!Send()) {
        Refuse({kNotSent, 0x10});
        return;
    }
    // Naming the base class closes the dialog directly, bypassing overrides of accept.
    QDialog::accept();
}
