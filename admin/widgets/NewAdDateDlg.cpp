/*
 * The constructor builds the whole dialog: a wrapped note, one number shown in two forms, and a
 * button to close it.
 */
#include "admin/widgets/NewAdDateDlg.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/core/TextHelpers.h"

// Only shown, so no checks and no help topic of its own.
CNewAdDateDlg::CNewAdDateDlg(int64_t date, QWidget* parent)
    : CCheckedDialog("New Ad Database Date", 0, QDialogButtonBox::NoButton, parent) {
    auto* note = new QLabel(
        "Be sure to set the web master values using these values below.  Changing them here has no affect.",
        this);
    note->setWordWrap(true);
    Body()->addWidget(note);
    auto* form = new QFormLayout;
    m_date = new QLineEdit(QString::fromStdString(trevallo::AdDatabaseDateText(date)), this);
    m_value = new QLineEdit(QString::number(date), this);
    // Read-only rather than disabled, so the text can still be focused, selected and copied.
    for (QLineEdit* edit : {m_date, m_value})
        edit->setReadOnly(true);
    // Both labels mark D, so with CMnemonicKeys Alt+D goes to the date, then to the value, and
    // round again; each label needs its buddy for that.
    auto* dateLabel = new QLabel("&Date:", this);
    auto* valueLabel = new QLabel("&Date Value:", this);
    dateLabel->setBuddy(m_date);
    valueLabel->setBuddy(m_value);
    form->addRow(dateLabel, m_date);
    form->addRow(valueLabel, m_value);
    Body()->addLayout(form);
    QPushButton* close = Buttons()->addButton("Close", QDialogButtonBox::RejectRole);
    close->setDefault(true);
}
