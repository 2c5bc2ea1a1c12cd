/*
 * Turns commands on the task list into edit sheets and messages to the engine. OnCommand acts only
 * on what TakesCommand accepts, and leaves what it has no case for to the base class. New and
 * OpenSelected run a sheet on a task apart from the list and send it only if the sheet is
 * accepted, while Run and Delete send the selected records as they are.
 */
#include "admin/widgets/SchedulerListView.h"

#include "admin/core/AdministrationItems.h"
#include "admin/core/SchedulerListRules.h"
#include "admin/widgets/CommandIds.h"
#include "admin/widgets/ListImages.h"
#include "admin/widgets/SchedulerItemDlg.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/SchedulerItem.h"
#include "ui/MenuFlags.h"
#include "ui/PopupMenuBuilder.h"

namespace {

// A web address's picture: a folder when nothing follows the host, or it ends with '/'.
QIcon TaskIcon(int32_t image, const std::string& text) {
    if (image != CListRules::kFileImage) return listimages::SchedulerImage(image);
    // The scheme is cut off because its own slashes would pass for a path. A bare "host" then
    // becomes "host/", while "host/a.htm" stays as it is.
    size_t scheme = text.find("://");
    std::string path = scheme == std::string::npos ? text : text.substr(scheme + 3);
    return listimages::FileImage(path.find('/') == std::string::npos ? path + "/" : path);
}

}  // namespace

CSchedulerListView::CSchedulerListView(const ViewContext& context)
    : CItemListView(context, std::make_unique<CSchedulerListRules>(), TaskIcon, false) {
    LoadItems();
}

CSchedulerListView::~CSchedulerListView() {
    EmptyRows();
}

// Null when the view has no item or one of another class, so callers test it before use.
CDVScheduler* CSchedulerListView::Scheduler() const {
    return dynamic_cast<CDVScheduler*>(Item());
}

bool CSchedulerListView::TakesCommand(int32_t command) const {
    bool hasItem = Scheduler() != nullptr;
    // An empty optional leaves the decision to the switch below. New HTTP has no case there, as it
    // is the general cmd::kNew.
    if (std::optional<bool> takes = TakesRecordCommand(command, hasItem)) return hasItem && *takes;
    switch (command) {
        case kNewFtp:
        case kNewMaintenance:
            return hasItem;
        case kRun:
            return hasItem && !SelectedRecords().empty();
        default:
            return CItemListView::TakesCommand(command);
    }
}

void CSchedulerListView::OnCommand(int32_t command) {
    if (!TakesCommand(command)) return;
    switch (command) {
        case kNewFtp:
            return New(scheduler::NewKind::kFtp);
        case kNewMaintenance:
            return New(scheduler::NewKind::kMaintenance);
        case kRun:
            return SendSelected(CFG_RUN_SCHEDULER_ITEM);
        default:
            CItemListView::OnCommand(command);
    }
}

void CSchedulerListView::AddRecord() {
    New(scheduler::NewKind::kHttp);
}

void CSchedulerListView::DeleteSelected() {
    // No question asked: the rows go when the engine says so.
    SendSelected(CFG_DELETE_SCHEDULER_ITEM);
}

void CSchedulerListView::New(scheduler::NewKind kind) {
    std::unique_ptr<CSchedulerItem> task = scheduler::NewTask(kind);
    // The start page is shared by all sheets, so without the reset a new task could open on the
    // Schedule page, where the last sheet was closed.
    CSchedulerItemDlg::ResetStartPage();
    CSchedulerItemDlg sheet(*task, Connection(), this);
    if (sheet.exec() != QDialog::Accepted) return;
    // The view may have lost its item while the sheet was open.
    if (CDVScheduler* scheduler = Scheduler()) scheduler->SendTask(*task, CFG_ADD_SCHEDULER_ITEM);
}

void CSchedulerListView::OpenSelected() {
    std::vector<CItemListModel::Record> selected = SelectedRecords();
    if (selected.size() != 1 || !Scheduler()) return;
    // Through the task's image, whatever its class: every field travels, the kind with them.
    CSchedulerItem copy(static_cast<const CSchedulerItem&>(*selected.front()));
    // The pages write into the copy, so after Cancel the list's own record still has its old
    // values.
    CSchedulerItemDlg sheet(copy, Connection(), this);
    if (sheet.exec() != QDialog::Accepted) return;
    if (CDVScheduler* scheduler = Scheduler()) scheduler->SendTask(copy, CFG_MODIFY_SCHEDULER_ITEM);
}

void CSchedulerListView::SendSelected(int32_t code) {
    CDVScheduler* scheduler = Scheduler();
    if (!scheduler) return;
    // Stops at the first task that cannot be sent: of three, if the second fails, the first has
    // gone out and the third is not tried.
    for (const auto& record : SelectedRecords())
        if (!scheduler->SendTask(*record, code)) return;
}

void CSchedulerListView::FillContextMenu(CPopupMenuBuilder& menu, bool onRow) {
    menu.Add({kNewHttp, 0, 0, "&New HTTP..."});
    menu.Add({kNewFtp, 0, 0, "New &FTP..."});
    menu.Add({kNewMaintenance, 0, 0, "New &Maintenance Task..."});
    if (onRow) menu.Add({cmd::kDelete, 0, 0, "&Delete\tDel"});
    // OpenSelected handles exactly one task, so Edit is left out when several rows are selected.
    if (SelectedRecords().size() == 1) menu.Add({cmd::kEdit, 0, menuflags::kDefault, "&Edit"});
    if (!onRow) return;
    menu.Add({});
    menu.Add({kRun, 0, 0, "&Run"});
}
