/*
 * Shows the bits of a task's month mask as twelve boxes and writes the mask back when the choice
 * is accepted.
 */
#include "admin/widgets/SchedulerMonthsDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QVBoxLayout>

#include "admin/core/HelpIds.h"
#include "admin/core/SchedulerTaskRules.h"
#include "admin/widgets/Artwork.h"
#include "shared/records/SchedulerItem.h"

namespace {

constexpr int32_t kTaskIconId = 140;
constexpr const char* kMonths[] = {"&January",   "&February", "Ma&rch",    "&April",
                                   "Ma&y",       "J&une",     "Ju&ly",     "Au&gust",
                                   "&September", "&October",  "&November", "&December"};

}  // namespace

CSchedulerMonthsDlg::CSchedulerMonthsDlg(CSchedulerItem& task, QWidget* parent)
    : CCheckedDialog("Select Months", help_id::kSelectMonths, QDialogButtonBox::Ok | QDialogButtonBox::Cancel,
                     parent),
      m_task(task) {
    setWindowIcon(artwork::TreeIcon(kTaskIconId));
    auto* grid = new QGridLayout;
    for (int month = 0; month < 12; ++month) {
        auto* box = new QCheckBox(kMonths[month], this);
        box->setChecked((task.m_monthMask >> month) & 1);
        m_months[static_cast<size_t>(month)] = box;
        // Two columns of six, read downwards: July (6) stands in row 0, column 1.
        grid->addWidget(box, month % 6, month / 6);
    }
    Body()->addLayout(grid);
    // Added after the loop, because it needs the first box to exist; that box stands for the whole
    // group, as no single month is at fault.
    AddCheck(m_months[0], [this]() -> std::optional<CRefusal> {
        if (Mask() == 0) return CRefusal{scheduler::kNoMonth};
        return std::nullopt;
    });
}

// Bit 0 is January: January and December give 1 + 2048 = 2049, and 0 means that no box is checked.
int32_t CSchedulerMonthsDlg::Mask() const {
    int32_t mask = 0;
    for (int month = 0; month < 12; ++month)
        if (m_months[static_cast<size_t>(month)]->isChecked()) mask |= 1 << month;
    return mask;
}

void CSchedulerMonthsDlg::Commit() {
    // The mask is in the task before the base class does its part.
    m_task.m_monthMask = Mask();
    CCheckedDialog::Commit();
}
