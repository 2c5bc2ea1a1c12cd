// "Assume User": one rule by which requests from an address, a range of addresses or a computer
// name count as the user's, on the checked days and, when asked, only at a time of day. Equal start
// and end times mean the whole day.
#pragma once

#include <array>

#include "ui/CheckedDialog.h"

class CTimeEdit;
class CUserAssume;
class QCheckBox;
class QLabel;
class QLineEdit;

class CAssumeUserDlg : public CCheckedDialog {
    Q_OBJECT
  public:
    // The rule is written on OK only.
    explicit CAssumeUserDlg(CUserAssume& entry, QWidget* parent = nullptr);

    QLineEdit* AddressBox() const { return m_address; }
    QLineEdit* ThroughBox() const { return m_through; }
    QCheckBox* TimeOfDayBox() const { return m_timeOfDay; }
    CTimeEdit* StartBox() const { return m_start; }
    CTimeEdit* EndBox() const { return m_end; }
    // Sunday first, as the rule keeps them.
    QCheckBox* DayBox(int day) const { return m_days.at(static_cast<size_t>(day)); }

  protected:
    void Commit() override;

  private:
    void ApplyTimeOfDayRule();
    // The rule as the fields give it.
    void Store(CUserAssume& entry) const;

    CUserAssume& m_entry;
    QLineEdit* m_address;
    QLineEdit* m_through;
    QCheckBox* m_timeOfDay;
    QLabel* m_startLabel;
    QLabel* m_endLabel;
    CTimeEdit* m_start;
    CTimeEdit* m_end;
    std::array<QCheckBox*, 7> m_days;
};
