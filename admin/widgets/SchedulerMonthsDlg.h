// "Select Months": the months a monthly task runs in. OK needs one at least and writes the month
// mask into the task at once.
#pragma once

#include <array>

#include "ui/CheckedDialog.h"

class CSchedulerItem;
class QCheckBox;

class CSchedulerMonthsDlg : public CCheckedDialog {
    Q_OBJECT
  public:
    CSchedulerMonthsDlg(CSchedulerItem& task, QWidget* parent = nullptr);

    QCheckBox* MonthBox(int month) const { return m_months[static_cast<size_t>(month)]; }

  protected:
    void Commit() override;

  private:
    int32_t Mask() const;

    CSchedulerItem& m_task;
    std::array<QCheckBox*, 12> m_months{};
};
