#include "admin/widgets/NewAdDateDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/core/TextHelpers.h"

CNewAdDateDlg::CNewAdDateDlg(int64_t date, QWidget* parent) : QDialog(parent) {
    setWindowTitle("New Ad Database Date");
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(
        "Be sure to set the web master values using these values below.  Changing them here has no affect.",
        this);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* form = new QFormLayout;
    m_date = new QLineEdit(QString::fromStdString(trevallo::AdDatabaseDateText(date)), this);
    m_value = new QLineEdit(QString::number(date), this);
    for (QLineEdit* edit : {m_date, m_value})
        edit->setReadOnly(true);
    auto* dateLabel = new QLabel("&Date:", this);
    auto* valueLabel = new QLabel("&Date Value:", this);
    dateLabel->setBuddy(m_date);
    valueLabel->setBuddy(m_value);
    form->addRow(dateLabel, m_date);
    form->addRow(valueLabel, m_value);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton("Close", QDialogButtonBox::RejectRole);
    close->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}
