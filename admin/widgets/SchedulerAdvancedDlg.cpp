/*
 * Edits a task's end date and how it repeats: the interval, and either a clock time or a duration
 * at which repeating ends. Load fills the fields from the task, ApplyEnableRules greys those that
 * the check boxes and radio buttons rule out, and Commit writes everything back. The task is held
 * by reference and changed only in Commit, so it has to outlive the dialog and stays as it was on
 * Cancel.
 */
#include "admin/widgets/SchedulerAdvancedDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "admin/core/HelpIds.h"
#include "admin/core/SchedulerTaskRules.h"
#include "admin/widgets/Artwork.h"
#include "shared/records/SchedulerItem.h"
#include "ui/DateEdit.h"
#include "ui/TimeEdit.h"
#include "ui/core/Form.h"

namespace {

constexpr int32_t kTaskIconId = 140;
constexpr int32_t kMaxNumber = 32000;

// Text that does not parse as a number counts as 0; the ranges are enforced by the checks added in
// the constructor, not here.
int32_t Number(const QLineEdit* edit) {
    return ParseDialogInt(edit->text().toStdString()).value_or(0);
}

}  // namespace

CSchedulerAdvancedDlg::CSchedulerAdvancedDlg(CSchedulerItem& task, QWidget* parent)
    : CCheckedDialog("Advanced Schedule Options", help_id::kAdvancedSchedule,
                     QDialogButtonBox::Ok | QDialogButtonBox::Cancel, parent),
      m_task(task),
      m_endDateOn(new QCheckBox("&End Date:", this)),
      m_endDate(new CDateEdit(this)),
      m_repeat(new QCheckBox("&Repeat", this)),
      m_everyText(new QLabel("E&very:", this)),
      m_interval(new QLineEdit(this)),
      m_unit(new QComboBox(this)),
      m_untilText(new QLabel("Until:", this)),
      m_untilTime(new QRadioButton("&Time:", this)),
      m_untilClock(new CTimeEdit(this)),
      m_forDuration(new QRadioButton("&Duration:", this)),
      m_hours(new QLineEdit(this)),
      m_hoursText(new QLabel("hour(s)", this)),
      m_minutes(new QLineEdit(this)),
      m_minutesText(new QLabel("minute(s)", this)) {
    setWindowIcon(artwork::TreeIcon(kTaskIconId));
    m_everyText->setBuddy(m_interval);
    // The order matters: Load and Commit take index 0 as minutes and index 1 as hours.
    m_unit->addItems({"minutes", "hours"});
    m_unit->setAccessibleName("Unit");
    m_endDate->setAccessibleName("End Date");
    m_untilClock->setAccessibleName("Time");
    // The units after the duration's fields name them.
    m_hoursText->setBuddy(m_hours);
    m_minutesText->setBuddy(m_minutes);
    auto* grid = new QGridLayout;
    grid->addWidget(m_endDateOn, 0, 0);
    grid->addWidget(m_endDate, 0, 1, 1, 3);
    grid->addWidget(m_repeat, 1, 0);
    grid->addWidget(m_everyText, 2, 0);
    grid->addWidget(m_interval, 2, 1);
    grid->addWidget(m_unit, 2, 2, 1, 2);
    grid->addWidget(m_untilText, 3, 0);
    grid->addWidget(m_untilTime, 4, 0);
    grid->addWidget(m_untilClock, 4, 1, 1, 3);
    grid->addWidget(m_forDuration, 5, 0);
    grid->addWidget(m_hours, 5, 1);
    grid->addWidget(m_hoursText, 5, 2);
    grid->addWidget(m_minutes, 6, 1);
    grid->addWidget(m_minutesText, 6, 2);
    Body()->addLayout(grid);
    // The interval starts at 1, since repeating every 0 minutes has no meaning. Minutes stop at 59
    // because the hours field carries the rest.
    AddNumberCheck(m_interval, 1, kMaxNumber);
    AddNumberCheck(m_hours, 0, kMaxNumber);
    AddNumberCheck(m_minutes, 0, 59);
    // Runs before the signals are connected, so setting the buttons does not trigger the enable
    // rules one by one; Load applies them once at its end.
    Load();
    for (QAbstractButton* button :
         std::initializer_list<QAbstractButton*>{m_endDateOn, m_repeat, m_untilTime, m_forDuration})
        connect(button, &QAbstractButton::toggled, this, &CSchedulerAdvancedDlg::ApplyEnableRules);
}

// The check captures the field and not its text, so it judges what is there when it runs. A
// refused number is selected so that typing replaces it.
void CSchedulerAdvancedDlg::AddNumberCheck(QLineEdit* edit, int32_t min, int32_t max) {
    AddCheck(edit, [edit, min, max] {
        std::optional<CRefusal> refusal = scheduler::CheckNumber(edit->text().toStdString(), min, max);
        if (refusal) edit->selectAll();
        return refusal;
    });
}

void CSchedulerAdvancedDlg::Load() {
    m_endDateOn->setChecked(m_task.m_endDateSet != 0);
    m_endDate->SetValue(m_task.m_endDate.GetTime());
    m_repeat->setChecked(m_task.m_repeat != 0);
    // Splits the seconds into a number and a unit; IntervalSeconds in Commit puts them together
    // again.
    scheduler::ShownInterval interval = scheduler::ShowInterval(m_task.m_repeatEvery.GetTotalSeconds());
    m_interval->setText(QString::number(interval.value));
    m_unit->setCurrentIndex(interval.hours ? 1 : 0);
    (m_task.m_untilATime ? m_untilTime : m_forDuration)->setChecked(true);
    m_untilClock->SetValue(m_task.m_untilTime.GetTime());
    // Whole minutes are split over two fields: 5400 seconds give 5400 / 3600 = 1 hour and 90 % 60
    // = 30 minutes. Odd seconds are not shown, so 5430 reads the same and is stored as 5400 after
    // OK.
    int64_t duration = m_task.m_duration.GetTotalSeconds();
    m_hours->setText(QString::number(duration / 3600));
    m_minutes->setText(QString::number(duration / 60 % 60));
    ApplyEnableRules();
}

// The end date depends on its own check box alone. The clock and the duration fields need both
// Repeat and their radio button, so switching Repeat off greys them whichever one is chosen.
void CSchedulerAdvancedDlg::ApplyEnableRules() {
    bool repeat = m_repeat->isChecked();
    m_endDate->setEnabled(m_endDateOn->isChecked());
    for (QWidget* field : std::initializer_list<QWidget*>{m_interval, m_unit, m_everyText, m_untilText,
                                                          m_untilTime, m_forDuration})
        field->setEnabled(repeat);
    m_untilClock->setEnabled(repeat && m_untilTime->isChecked());
    bool duration = repeat && m_forDuration->isChecked();
    for (QWidget* field : std::initializer_list<QWidget*>{m_hours, m_hoursText, m_minutes, m_minutesText})
        field->setEnabled(duration);
}

// Values of greyed fields are stored too, beside the flags that switch them off, so they are there
// again when the dialog is next opened on the task.
void CSchedulerAdvancedDlg::Commit() {
    m_task.m_endDateSet = m_endDateOn->isChecked() ? 1 : 0;
    m_task.m_endDate = CTime(m_endDate->Value());
    m_task.m_repeat = m_repeat->isChecked() ? 1 : 0;
    // Reverses the split made in Load: 1 hour and 30 minutes give 30 * 60 + 1 * 3600 = 5400
    // seconds. The products are formed in 64 bits.
    m_task.m_duration = CTimeSpan(int64_t{Number(m_minutes)} * 60 + int64_t{Number(m_hours)} * 3600);
    m_task.m_repeatEvery =
        CTimeSpan(scheduler::IntervalSeconds({Number(m_interval), m_unit->currentIndex() == 1}));
    m_task.m_untilATime = m_untilTime->isChecked() ? 1 : 0;
    m_task.m_untilTime = CTime(m_untilClock->Value());
    // Comes last, when the task already holds all the new values.
    CCheckedDialog::Commit();
}
