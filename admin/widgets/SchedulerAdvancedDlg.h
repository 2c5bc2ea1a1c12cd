// "Advanced Schedule Options": an end date, and a repeat every N minutes or hours until a time of
// day or for a duration. OK writes into the task at once.
#pragma once

#include "ui/CheckedDialog.h"

class CDateEdit;
class CSchedulerItem;
class CTimeEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class CSchedulerAdvancedDlg : public CCheckedDialog {
    Q_OBJECT
  public:
    CSchedulerAdvancedDlg(CSchedulerItem& task, QWidget* parent = nullptr);

    QCheckBox* EndDateBox() const { return m_endDateOn; }
    QCheckBox* RepeatBox() const { return m_repeat; }
    QLineEdit* IntervalEdit() const { return m_interval; }
    QComboBox* UnitCombo() const { return m_unit; }
    QRadioButton* UntilTimeRadio() const { return m_untilTime; }
    QRadioButton* DurationRadio() const { return m_forDuration; }
    QLineEdit* HoursEdit() const { return m_hours; }
    QLineEdit* MinutesEdit() const { return m_minutes; }
    CTimeEdit* UntilTimeEdit() const { return m_untilClock; }

  protected:
    void Commit() override;

  private:
    void Load();
    void ApplyEnableRules();
    void AddNumberCheck(QLineEdit* edit, int32_t min, int32_t max);

    CSchedulerItem& m_task;
    QCheckBox* m_endDateOn;
    CDateEdit* m_endDate;
    QCheckBox* m_repeat;
    QLabel* m_everyText;
    QLineEdit* m_interval;
    QComboBox* m_unit;
    QLabel* m_untilText;
    QRadioButton* m_untilTime;
    CTimeEdit* m_untilClock;
    QRadioButton* m_forDuration;
    QLineEdit* m_hours;
    QLabel* m_hoursText;
    QLineEdit* m_minutes;
    QLabel* m_minutesText;
};
