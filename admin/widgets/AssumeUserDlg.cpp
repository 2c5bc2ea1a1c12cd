/*
 * Edits one rule through form fields and writes it back when the dialog commits. The constructor
 * loads the caller's rule into the fields; each check then has Store build a scratch rule from
 * them for users::CheckAssume to judge, so the caller's rule stays untouched until Commit runs
 * Store on it. The time-of-day box has no field of its own in the rule: it starts ticked when the
 * start and end times differ, and clearing it makes them equal again.
 */
#include "admin/widgets/AssumeUserDlg.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

#include "admin/core/HelpIds.h"
#include "admin/core/UserRules.h"
#include "admin/widgets/Artwork.h"
#include "admin/widgets/UserMessages.h"
#include "shared/records/UserAssume.h"
#include "ui/TimeEdit.h"

namespace {

// Message numbers compared with the result of users::CheckAssume; the constructor sorts them by
// the field that shows the refusal.
constexpr int kNoAddress = 317;
constexpr int kBadAddress = 237;
constexpr int kNoDay = 318;

// Sunday first, as the rule keeps them; shown Monday first.
constexpr const char* kDayNames[] = {"Su&nday",   "&Monday", "&Tuesday", "&Wednesday",
                                     "Thu&rsday", "&Friday", "Sat&urday"};

QLabel* Label(const char* text, QWidget* field) {
    auto* label = new QLabel(text, field->parentWidget());
    label->setBuddy(field);
    return label;
}

// Drops the date, so times on different days compare equal when their clocks agree. Local time
// 08:30:15 gives (8 * 60 + 30) * 60 + 15 = 30615.
int SecondOfDay(CTime time) {
    struct tm local = time.Local();
    return (local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec;
}

constexpr int32_t kAssumeIcon = 5027;

}  // namespace

// Keeps a reference to the rule, so the caller's object must outlive the dialog.
CAssumeUserDlg::CAssumeUserDlg(CUserAssume& entry, QWidget* parent)
    : CCheckedDialog("Assume User", help_id::kAssumeUser, QDialogButtonBox::Ok | QDialogButtonBox::Cancel,
                     parent),
      m_entry(entry),
      m_address(new QLineEdit(this)),
      m_through(new QLineEdit(this)),
      m_timeOfDay(new QCheckBox("&Assume only at this time of day", this)),
      m_start(new CTimeEdit(this)),
      m_end(new CTimeEdit(this)) {
    setWindowIcon(artwork::TreeIcon(kAssumeIcon));
    m_startLabel = Label("&Start time:", m_start);
    m_endLabel = Label("&End time:", m_end);
    auto* form = new QFormLayout;
    form->addRow(Label("I&P Address or Computer Name:", m_address), m_address);
    form->addRow(Label("Throu&gh:", m_through), m_through);
    Body()->addLayout(form);
    auto* note = new QLabel(
        "A computer name works only when the computers get their addresses from the "
        "DHCP service of the Brackenfold engine.",
        this);
    note->setWordWrap(true);
    Body()->addWidget(note);
    Body()->addWidget(m_timeOfDay);
    auto* times = new QFormLayout;
    times->addRow(m_startLabel, m_start);
    times->addRow(m_endLabel, m_end);
    Body()->addLayout(times);
    auto* days = new QGridLayout;
    for (int day = 0; day < 7; ++day) {
        m_days[static_cast<size_t>(day)] = new QCheckBox(kDayNames[day], this);
        // Sunday, 0, becomes 6 and lands in row 1, column 2; Monday, 1, becomes 0 and opens row 0.
        int shown = (day + 6) % 7;  // Monday first
        days->addWidget(m_days[static_cast<size_t>(day)], shown / 4, shown % 4);
    }
    Body()->addLayout(days);

    m_address->setText(QString::fromStdString(entry.m_machine));
    m_through->setText(QString::fromStdString(entry.m_lastAddress));
    m_start->SetValue(entry.m_start.GetTime());
    m_end->SetValue(entry.m_end.GetTime());
    m_timeOfDay->setChecked(SecondOfDay(entry.m_start) != SecondOfDay(entry.m_end));
    for (int day = 0; day < 7; ++day)
        m_days[static_cast<size_t>(day)]->setChecked(entry.m_weekdays[day] != 0);
    // setChecked does not emit clicked, so the first enabling is done by a direct call.
    ApplyTimeOfDayRule();
    connect(m_timeOfDay, &QCheckBox::clicked, this, &CAssumeUserDlg::ApplyTimeOfDayRule);

    auto refusal = [this](std::initializer_list<int> numbers) -> CFieldChecks::Check {
        // The numbers are copied into a vector because the initializer list's array ends with the
        // call. A message outside the list counts as a pass here, which leaves it to the field it
        // belongs to.
        return [this, numbers = std::vector<int>(numbers)]() -> std::optional<CRefusal> {
            CUserAssume typed;
            Store(typed);
            int message = users::CheckAssume(typed);
            if (std::find(numbers.begin(), numbers.end(), message) == numbers.end()) return std::nullopt;
            return CRefusal{users::MessageText(message).toStdString()};
        };
    };
    AddCheck(m_address, refusal({kNoAddress, kBadAddress}));
    // A missing day belongs to no single box, so it is reported at Monday, the first one shown.
    AddCheck(m_days[1], refusal({kNoDay}));
}

void CAssumeUserDlg::ApplyTimeOfDayRule() {
    bool timed = m_timeOfDay->isChecked();
    for (QWidget* field : std::initializer_list<QWidget*>{m_start, m_end, m_startLabel, m_endLabel})
        field->setEnabled(timed);
    // The earlier end time is lost here: ticking the box again starts from two equal times.
    if (!timed) m_end->SetValue(m_start->Value());
}

void CAssumeUserDlg::Store(CUserAssume& entry) const {
    entry.m_machine = m_address->text().toStdString();
    entry.m_lastAddress = m_through->text().toStdString();
    entry.m_start = CTime(m_start->Value());
    entry.m_end = CTime(m_timeOfDay->isChecked() ? m_end->Value() : m_start->Value());
    for (int day = 0; day < 7; ++day)
        entry.m_weekdays[day] = m_days[static_cast<size_t>(day)]->isChecked() ? 1 : 0;
}

// The caller's rule is filled before the base class's Commit runs.
void CAssumeUserDlg::Commit() {
    Store(m_entry);
    CCheckedDialog::Commit();
}
