/*
 * Shows one task's start and repeat rule as controls and writes them back into the same task. The
 * constructor builds the controls, OnInitPage fills them, and ValidatePage has to pass before OnOK
 * copies them back, because OnOK itself refuses nothing. The fields of all schedule types are
 * loaded, checked and stored together, whichever panel is visible. The two buttons open dialogs on
 * the task directly, so what those change does not pass through OnOK.
 */
#include "admin/widgets/SchedulerItemScheduleDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "admin/core/HelpIds.h"
#include "admin/core/SchedulerTaskRules.h"
#include "admin/widgets/SchedulerAdvancedDlg.h"
#include "admin/widgets/SchedulerItemDlg.h"
#include "admin/widgets/SchedulerMonthsDlg.h"
#include "shared/records/SchedulerItem.h"
#include "ui/DateEdit.h"
#include "ui/TimeEdit.h"
#include "ui/core/Form.h"

namespace {

constexpr int32_t kMaxEvery = 32000;
// Sunday comes first: the position here is the bit in m_weekdayMask and, plus one, the value of
// m_weekday.
constexpr const char* kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};

// The label takes its buddy's parent; for a field that has none yet, such as m_days, both wait for
// Row to adopt them.
QLabel* Label(const char* text, QWidget* buddy) {
    auto* label = new QLabel(text, buddy->parentWidget());
    label->setBuddy(buddy);
    return label;
}

// Text that does not parse becomes 0, which is below the minimum of 1 that ValidatePage asks for.
int32_t Number(const QLineEdit* edit) {
    return ParseDialogInt(edit->text().toStdString()).value_or(0);
}

// A row of widgets on a panel of its own, so that a schedule type shows or hides it as one.
QWidget* Row(QWidget* parent, std::initializer_list<QWidget*> fields) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* field : fields) {
        field->setParent(row);
        layout->addWidget(field);
    }
    layout->addStretch(1);
    return row;
}

}  // namespace

CSchedulerItemScheduleDlg::CSchedulerItemScheduleDlg(CSchedulerItem& task, QWidget* parent)
    : CPropertyPage(help_id::kSchedulePage, parent),
      m_task(task),
      m_openedStart(task.m_start),
      m_openedType(task.m_schedule),
      m_type(new QComboBox(this)),
      m_date(new CDateEdit(this)),
      m_time(new CTimeEdit(this)),
      m_frame(new QGroupBox(" Schedule ", this)),
      m_days(new QLineEdit),
      m_weeks(new QLineEdit),
      m_byDay(new QRadioButton("Da&y")),
      m_dayOfMonth(new QLineEdit),
      m_dayText(new QLabel("of the month(s)")),
      m_byWeekday(new QRadioButton("Th&e")),
      m_occurrence(new QComboBox),
      m_weekday(new QComboBox),
      m_weekdayText(new QLabel("of the month(s)")),
      m_months(new QPushButton("Select &Months...")),
      m_advanced(new QPushButton("Ad&vanced...", this)) {
    setWindowTitle("Schedule");
    // The position in this list is the schedule code: OnInitPage sets it from m_schedule and
    // ApplyVisibility compares it with the CSchedulerItem constants, so the order must match them.
    m_type->addItems({"Daily", "Weekly", "Monthly", "Once"});
    m_occurrence->addItems({"first", "second", "third", "fourth", "last"});
    m_occurrence->setAccessibleName("Week of the month");
    for (const char* day : kDays)
        m_weekday->addItem(day);
    m_weekday->setAccessibleName("Day of the week");
    m_dayOfMonth->setAccessibleName("Day of the month");
    for (QLineEdit* number : {m_days, m_weeks, m_dayOfMonth})
        number->setMaximumWidth(80);

    auto* top = new QGridLayout;
    top->addWidget(Label("&Schedule Task:", m_type), 0, 0);
    top->addWidget(m_type, 0, 1);
    top->addWidget(Label("Start D&ate:", m_date), 1, 0);
    top->addWidget(m_date, 1, 1);
    top->addWidget(Label("Start T&ime:", m_time), 2, 0);
    top->addWidget(m_time, 2, 1);
    top->addWidget(m_advanced, 2, 2);

    auto* frame = new QVBoxLayout(m_frame);
    m_frameText = new QLabel("Choose how often the task runs:", m_frame);
    frame->addWidget(m_frameText);
    auto* daysText = Label("&Every", m_days);
    m_daily = Row(m_frame, {daysText, m_days, new QLabel("day(s)")});
    auto* weeksText = Label("&Every", m_weeks);
    m_weekly = new QWidget(m_frame);
    auto* weekly = new QVBoxLayout(m_weekly);
    weekly->setContentsMargins(0, 0, 0, 0);
    weekly->addWidget(Row(m_weekly, {weeksText, m_weeks, new QLabel("week(s) &on:")}));
    auto* dayGrid = new QGridLayout;
    for (int day = 0; day < 7; ++day) {
        auto* box = new QCheckBox(kDays[day], m_weekly);
        m_weekdays[static_cast<size_t>(day)] = box;
        // Four boxes to a line: Wednesday (3) lands in row 0, column 3, and Thursday (4) in row 1,
        // column 0.
        dayGrid->addWidget(box, day / 4, day % 4);
    }
    weekly->addLayout(dayGrid);
    m_monthly = new QWidget(m_frame);
    auto* monthly = new QVBoxLayout(m_monthly);
    monthly->setContentsMargins(0, 0, 0, 0);
    monthly->addWidget(Row(m_monthly, {m_byDay, m_dayOfMonth, m_dayText}));
    monthly->addWidget(Row(m_monthly, {m_byWeekday, m_occurrence, m_weekday, m_weekdayText}));
    monthly->addWidget(Row(m_monthly, {m_months}));
    for (QWidget* panel : {m_daily, m_weekly, m_monthly})
        frame->addWidget(panel);
    // "week(s) &on:" takes the first day's box.
    for (QLabel* label : m_weekly->findChildren<QLabel*>())
        if (label->text() == "week(s) &on:") label->setBuddy(m_weekdays[0]);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_frame);
    layout->addStretch(1);

    // The two radios sit on rows of their own.
    auto* monthlyForm = new QButtonGroup(this);
    // Qt makes radio buttons exclude each other by themselves only under the same parent, so the
    // group does it across the two rows.
    monthlyForm->addButton(m_byDay);
    monthlyForm->addButton(m_byWeekday);
    connect(m_type, &QComboBox::currentIndexChanged, this, &CSchedulerItemScheduleDlg::ApplyVisibility);
    connect(m_byDay, &QRadioButton::toggled, this, &CSchedulerItemScheduleDlg::ApplyMonthlyRule);
    connect(m_byWeekday, &QRadioButton::toggled, this, &CSchedulerItemScheduleDlg::ApplyMonthlyRule);
    connect(m_months, &QPushButton::clicked, this, [this] { CSchedulerMonthsDlg(m_task, this).exec(); });
    connect(m_advanced, &QPushButton::clicked, this, [this] { CSchedulerAdvancedDlg(m_task, this).exec(); });
}

void CSchedulerItemScheduleDlg::OnInitPage() {
    m_type->setCurrentIndex(m_task.m_schedule);
    m_date->SetValue(m_task.m_start.GetTime());
    m_time->SetValue(m_task.m_start.GetTime());
    m_days->setText(QString::number(m_task.m_everyNDays));
    m_weeks->setText(QString::number(m_task.m_everyNWeeks));
    // Bit 0 is Sunday: a mask of 34 (2 + 32) checks Monday and Friday.
    for (int day = 0; day < 7; ++day)
        m_weekdays[static_cast<size_t>(day)]->setChecked((m_task.m_weekdayMask >> day) & 1);
    m_dayOfMonth->setText(QString::number(m_task.m_dayNumber));
    (m_task.m_byDayNumber ? m_byDay : m_byWeekday)->setChecked(true);
    m_occurrence->setCurrentIndex(m_task.m_occurrence);
    // The task counts weekdays from 1 and the combo from 0, so 4 selects index 3, Wednesday; OnOK
    // adds the 1 back.
    m_weekday->setCurrentIndex(m_task.m_weekday - 1);
    // Called outright, since the combo signals only a real change: a task whose type is already
    // the current one would otherwise leave the panels as they were built.
    ApplyVisibility();
    ApplyMonthlyRule();
}

void CSchedulerItemScheduleDlg::ApplyVisibility() {
    int type = m_type->currentIndex();
    m_daily->setVisible(type == CSchedulerItem::kDaily);
    m_weekly->setVisible(type == CSchedulerItem::kWeekly);
    m_monthly->setVisible(type == CSchedulerItem::kMonthly);
    m_frame->setVisible(type != CSchedulerItem::kOnce);
}

// A switch toggles both radios and so runs this twice; the last run sees the settled state.
// Reading m_byDay alone is enough, as the group keeps one of the two checked.
void CSchedulerItemScheduleDlg::ApplyMonthlyRule() {
    bool byDay = m_byDay->isChecked();
    m_dayOfMonth->setEnabled(byDay);
    m_dayText->setEnabled(byDay);
    for (QWidget* field : std::initializer_list<QWidget*>{m_occurrence, m_weekday, m_weekdayText})
        field->setEnabled(!byDay);
}

// Joins the calendar date of one field with the clock time of the other, both in local time: 12
// March at any hour and any day at 14:30 give 12 March 14:30.
CTime CSchedulerItemScheduleDlg::Start() const {
    QDateTime date = QDateTime::fromSecsSinceEpoch(m_date->Value());
    QDateTime time = QDateTime::fromSecsSinceEpoch(m_time->Value());
    return CTime(QDateTime(date.date(), time.time()).toSecsSinceEpoch());
}

bool CSchedulerItemScheduleDlg::ValidatePage() {
    // A page not yet created has nothing typed to check; OnOK makes the same test, so it does not
    // write unfilled controls over the task.
    if (!IsCreated()) return true;
    struct Field {
        QLineEdit* edit;
        int32_t max;
    };
    // All three numbers are checked whatever the type, since OnOK stores all three. The first one
    // out of range ends the loop, so the user sees one message at a time.
    for (Field field : {Field{m_days, kMaxEvery}, Field{m_weeks, kMaxEvery}, Field{m_dayOfMonth, 31}}) {
        std::optional<CRefusal> refusal =
            scheduler::CheckNumber(field.edit->text().toStdString(), 1, field.max);
        if (refusal) return scheduler::Refuse(this, *refusal, field.edit);
    }
    return true;
}

void CSchedulerItemScheduleDlg::OnOK() {
    if (!IsCreated()) return;
    // The type is not assigned here: it goes to WriteStart with the new start, next to the start
    // and type the page was built with.
    scheduler::WriteStart(m_task, Start(), m_type->currentIndex(), m_openedStart, m_openedType);
    m_task.m_everyNDays = Number(m_days);
    m_task.m_everyNWeeks = Number(m_weeks);
    // Built up from zero, so a day that is no longer checked loses its bit: Sunday and Saturday
    // give 1 + 64 = 65.
    int32_t mask = 0;
    for (int day = 0; day < 7; ++day)
        if (m_weekdays[static_cast<size_t>(day)]->isChecked()) mask |= 1 << day;
    m_task.m_weekdayMask = mask;
    m_task.m_dayNumber = Number(m_dayOfMonth);
    m_task.m_byDayNumber = m_byDay->isChecked() ? 1 : 0;
    m_task.m_occurrence = m_occurrence->currentIndex();
    m_task.m_weekday = m_weekday->currentIndex() + 1;
}
