/*
 * Lets quantities and rates be edited in text boxes and shows the subtotals and total that belong
 * to them. m_form is the working copy between the boxes and the user record: TakeEdits carries the
 * boxes' text into it, ShowForm writes its texts back out, and OnOK applies it to the record.
 */
#include "admin/widgets/UserAccounting.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/core/HelpIds.h"
#include "admin/widgets/UserMessages.h"
#include "shared/records/User.h"

namespace {

// The marked letters s, r, n, v and u differ from each other and from the e of Reset and the t of
// Total Charges, so each Alt shortcut has one target among them.
constexpr const char* kRowLabels[] = {"KB &sent to client", "KB &received from client", "KB se&nt for client",
                                      "KB recei&ved for client", "Min&utes on-line"};

QLineEdit* ReadOnly(QLineEdit* edit) {
    edit->setReadOnly(true);
    // Tab skips the calculated boxes, while a click still allows their text to be selected and
    // copied.
    edit->setFocusPolicy(Qt::ClickFocus);
    return edit;
}

}  // namespace

CUserAccounting::CUserAccounting(CUser& user, QWidget* parent)
    : CPropertyPage(help_id::kUserAccounting, parent),
      m_user(user),
      m_form(user),
      m_total(ReadOnly(new QLineEdit(this))),
      m_reset(new QPushButton("R&eset", this)) {
    setWindowTitle("Accounting");
    auto* grid = new QGridLayout;
    int column = 1;
    for (const char* title : {"Quantity", "Rate", "Subtotal"})
        grid->addWidget(new QLabel(title, this), 0, column++);
    for (size_t row = 0; row < kRows; ++row) {
        m_quantity[row] = new QLineEdit(this);
        m_rate[row] = new QLineEdit(this);
        m_subtotal[row] = ReadOnly(new QLineEdit(this));
        auto* label = new QLabel(kRowLabels[row], this);
        label->setBuddy(m_quantity[row]);
        int line = static_cast<int>(row) + 1;
        grid->addWidget(label, line, 0);
        grid->addWidget(m_quantity[row], line, 1);
        grid->addWidget(m_rate[row], line, 2);
        grid->addWidget(m_subtotal[row], line, 3);
        // A reader names the rate and subtotal by their row.
        QString name = QString(kRowLabels[row]).remove('&');
        m_rate[row]->setAccessibleName(name + " rate");
        m_subtotal[row]->setAccessibleName(name + " subtotal");
        for (QLineEdit* edit : {m_quantity[row], m_rate[row]})
            connect(edit, &QLineEdit::editingFinished, this, [this] {
                // Redrawn only when the form accepted the texts; otherwise the boxes keep what was
                // typed, so it can be corrected.
                if (TakeEdits(false) == 0) ShowForm();
            });
    }
    auto* totalLabel = new QLabel("&Total Charges", this);
    totalLabel->setBuddy(m_total);
    int last = static_cast<int>(kRows) + 1;
    grid->addWidget(totalLabel, last, 0);
    grid->addWidget(m_total, last, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_reset);
    layout->addLayout(buttons);
    layout->addStretch(1);
    connect(m_reset, &QPushButton::clicked, this, &CUserAccounting::Reset);
}

void CUserAccounting::OnInitPage() {
    ShowForm();
}

void CUserAccounting::ShowForm() {
    for (size_t row = 0; row < kRows; ++row) {
        int r = static_cast<int>(row);
        m_quantity[row]->setText(m_form.QuantityText(r));
        m_rate[row]->setText(m_form.RateText(r));
        m_subtotal[row]->setText(m_form.SubtotalText(r));
    }
    m_total->setText(m_form.TotalText());
}

int CUserAccounting::TakeEdits(bool say) {
    for (size_t row = 0; row < kRows; ++row) {
        m_form.SetQuantityText(static_cast<int>(row), m_quantity[row]->text());
        m_form.SetRateText(static_cast<int>(row), m_rate[row]->text());
    }
    int badRow = 0;
    int message = m_form.TakeTexts(&badRow);
    if (message && say) {
        users::ShowMessage(this, message);
        // badRow gives a row but no column, so the focus goes to that row's quantity box.
        m_quantity.at(static_cast<size_t>(badRow))->setFocus();
    }
    return message;
}

void CUserAccounting::Reload() {
    // Before the page is shown its edits hold nothing to keep.
    if (IsCreated() && TakeEdits(false) != 0) return;
    // On a created page the typed texts are already in m_form here; when Reload answers false, the
    // boxes are left as they are.
    if (!m_form.Reload(m_user)) return;
    if (IsCreated()) ShowForm();
}

void CUserAccounting::Reset() {
    m_form.Reset();
    // Works on the form's own texts after the reset, not on the boxes, which ShowForm then
    // overwrites.
    m_form.TakeTexts();
    ShowForm();
}

bool CUserAccounting::ValidatePage() {
    return TakeEdits(true) == 0;
}

void CUserAccounting::OnOK() {
    // The boxes are not read here, so the last edits must already be in m_form, as ValidatePage
    // sees to.
    m_form.Apply(m_user);
}
