// "Scheduled Item Settings": the sheet of one scheduled task, its Task and Schedule pages editing the
// task in place (the owner gives a copy and sends it on OK). It opens on the page that was in front
// when the last one closed, unless reset.
#pragma once

#include "ui/PropertySheet.h"
#include "ui/core/FieldChecks.h"

class CSchedulerItem;
class CSchedulerItemScheduleDlg;
class CSchedulerItemTaskDlg;
class CServerConnection;
class QLineEdit;

class CSchedulerItemDlg : public CPropertySheet {
    Q_OBJECT
  public:
    static constexpr const char* kCaption = "Scheduled Item Settings";

    CSchedulerItemDlg(CSchedulerItem& task, const CServerConnection* connection, QWidget* parent = nullptr);

    // The next sheet opens on the Task page.
    static void ResetStartPage() { s_startPage = 0; }

    CSchedulerItemTaskDlg* TaskPage() const { return m_taskPage; }
    CSchedulerItemScheduleDlg* SchedulePage() const { return m_schedulePage; }

  private:
    static inline int s_startPage = 0;
    CSchedulerItemTaskDlg* m_taskPage;
    CSchedulerItemScheduleDlg* m_schedulePage;
};

namespace scheduler {
// A page's refusal of a typed field: said in a box with its icon, the field focused and selected.
// Always false, for the page to return.
bool Refuse(QWidget* page, const CRefusal& refusal, QLineEdit* field);
}  // namespace scheduler
