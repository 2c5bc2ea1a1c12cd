/*
 * Builds the sheet from two pages that share one task reference, and gives both pages a common way
 * to report a bad field.
 */
#include "admin/widgets/SchedulerItemDlg.h"

#include <QLineEdit>
#include <QMessageBox>

#include "admin/widgets/Artwork.h"
#include "admin/widgets/SchedulerItemScheduleDlg.h"
#include "admin/widgets/SchedulerItemTaskDlg.h"
#include "ui/MessageBoxIcon.h"

namespace {

constexpr int32_t kTaskIconId = 140;

}  // namespace

CSchedulerItemDlg::CSchedulerItemDlg(CSchedulerItem& task, const CServerConnection* connection,
                                     QWidget* parent)
    : CPropertySheet(kCaption, kHelpButton, parent),
      m_taskPage(new CSchedulerItemTaskDlg(task, connection, this)),
      m_schedulePage(new CSchedulerItemScheduleDlg(task, this)) {
    setWindowIcon(artwork::TreeIcon(kTaskIconId));
    AddPage(m_taskPage);
    AddPage(m_schedulePage);
    // The index counts pages in the order they were added above, so the Task page must stay first
    // for ResetStartPage to work.
    RememberActivePageIn(&s_startPage);
}

bool scheduler::Refuse(QWidget* page, const CRefusal& refusal, QLineEdit* field) {
    QMessageBox box(MessageBoxIconOf(refusal.style), page->window()->windowTitle(),
                    QString::fromStdString(refusal.text), QMessageBox::Ok, page);
    // exec waits for the user, so the focus moves to the field only after the box is closed.
    box.exec();
    field->setFocus();
    field->selectAll();
    return false;
}
