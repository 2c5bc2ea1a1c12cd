// The task sheet's "Schedule" page: when the task first runs and how it repeats (daily, weekly,
// monthly or once), with "Select Months" and "Advanced Schedule Options" on the task itself.
#pragma once

#include <array>

#include "platform/Time.h"
#include "ui/PropertyPage.h"

// Edits a task it does not own, so the task must outlive the page. The controls hold what was
// typed until OnOK stores it, and ValidatePage judges it before that.
class CDateEdit;
class CSchedulerItem;
class CTimeEdit;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CSchedulerItemScheduleDlg : public CPropertyPage {
    Q_OBJECT
  public:
    explicit CSchedulerItemScheduleDlg(CSchedulerItem& task, QWidget* parent = nullptr);

    QComboBox* TypeCombo() const { return m_type; }
    CDateEdit* DateEdit() const { return m_date; }
    CTimeEdit* TimeEdit() const { return m_time; }
    QLineEdit* DaysEdit() const { return m_days; }
    QLineEdit* WeeksEdit() const { return m_weeks; }
    // The weekday runs from 0 (Sunday) to 6 (Saturday).
    QCheckBox* DayBox(int weekday) const { return m_weekdays[static_cast<size_t>(weekday)]; }
    QRadioButton* DayRadio() const { return m_byDay; }
    QRadioButton* TheRadio() const { return m_byWeekday; }
    QLineEdit* DayOfMonthEdit() const { return m_dayOfMonth; }
    QComboBox* OccurrenceCombo() const { return m_occurrence; }
    QComboBox* WeekdayCombo() const { return m_weekday; }
    QPushButton* MonthsButton() const { return m_months; }
    QPushButton* AdvancedButton() const { return m_advanced; }
    QGroupBox* ScheduleFrame() const { return m_frame; }

    bool ValidatePage() override;
    // Leaving asks the same as ValidatePage, message box included, so a wrong number is reported
    // while its field is still in view.
    bool CanLeavePage() override { return ValidatePage(); }
    void OnOK() override;

  protected:
    void OnInitPage() override;

  private:
    void ApplyVisibility();
    void ApplyMonthlyRule();
    CTime Start() const;

    CSchedulerItem& m_task;
    // This and m_openedType are copies taken in the constructor, before the page writes anything;
    // OnOK hands them to WriteStart beside the new values.
    CTime m_openedStart;
    int32_t m_openedType;
    QComboBox* m_type;
    CDateEdit* m_date;
    CTimeEdit* m_time;
    QGroupBox* m_frame;
    QLabel* m_frameText;
    // m_daily, m_weekly and m_monthly are the panels of the repeating types; ApplyVisibility shows
    // one of them at most.
    QWidget* m_daily;
    QLineEdit* m_days;
    QWidget* m_weekly;
    QLineEdit* m_weeks;
    // The index is the bit number in the task's weekday mask.
    std::array<QCheckBox*, 7> m_weekdays{};
    QWidget* m_monthly;
    QRadioButton* m_byDay;
    QLineEdit* m_dayOfMonth;
    QLabel* m_dayText;
    QRadioButton* m_byWeekday;
    QComboBox* m_occurrence;
    QComboBox* m_weekday;
    QLabel* m_weekdayText;
    QPushButton* m_months;
    QPushButton* m_advanced;
};
