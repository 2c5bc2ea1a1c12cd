/*
 * Two lists tie the live notices of their node's item to the life of the view: the constructor
 * rearms the item and loads the rows, the destructor empties the rows and stops the watching. The
 * item is looked up by a dynamic cast at each use, so without an item of the expected type those
 * calls are skipped. The requests list also reports its row count to the item and carries out the
 * cancel and copy commands.
 */
#include "admin/widgets/MonitorListViews.h"

#include <QClipboard>
#include <QGuiApplication>

#include "admin/core/ClientRules.h"
#include "admin/core/MonitorItems.h"
#include "admin/core/RequestRules.h"
#include "admin/widgets/CommandIds.h"
#include "admin/widgets/ListImages.h"
#include "shared/records/HttpHeader.h"
#include "ui/PopupMenuBuilder.h"

namespace {

QIcon RequestIcon(int32_t image, const std::string& text) {
    return image == CListRules::kFileImage ? listimages::FileImage(text) : listimages::RequestImage(image);
}

QIcon ClientIcon(int32_t image, const std::string&) {
    return listimages::ClientImage(image);
}

}  // namespace

CRequestsListView::CRequestsListView(const ViewContext& context)
    : CItemListView(context, std::make_unique<CRequestRules>(), RequestIcon, false) {
    if (CDVActivity* activity = Activity()) activity->Rearm();
    // Loading from this constructor lets virtual calls reach this class's overrides, which they
    // could not do from the base constructor.
    LoadItems();
}

CRequestsListView::~CRequestsListView() {
    // Emptied here, while this class's overrides and the item lookup still work, and before the
    // notices stop.
    EmptyRows();
    if (CDVActivity* activity = Activity()) activity->StopWatching();
}

CDVActivity* CRequestsListView::Activity() const {
    return dynamic_cast<CDVActivity*>(Item());
}

void CRequestsListView::RowsChanged() {
    if (CDVActivity* activity = Activity())
        activity->FollowRowCount(static_cast<size_t>(Model()->rowCount()));
}

// Assigns in place, so the kept object stays the same one for whoever points to it. Both records
// must be CHttpHeader, as the casts are unchecked.
void CRequestsListView::TakeChange(CDVObject& kept, const CDVObject& changed) {
    static_cast<CHttpHeader&>(kept) = static_cast<const CHttpHeader&>(changed);
}

// The two cancel-all commands need no selection; copying needs exactly one row, cancelling at
// least one.
bool CRequestsListView::TakesCommand(int32_t command) const {
    switch (command) {
        case cmd::kDelete:
            return !SelectedRecords().empty();
        case kCopyUrl:
            return SelectedRecords().size() == 1;
        case kCancelAllPrefetch:
        case kCancelAllScheduled:
            return true;
        default:
            return CItemListView::TakesCommand(command);
    }
}

void CRequestsListView::OnCommand(int32_t command) {
    CDVActivity* activity = Activity();
    // Asking TakesCommand again here guarantees that front() below has a record, even if the
    // selection changed after the menu was filled.
    if (!activity || !TakesCommand(command)) return;
    switch (command) {
        case cmd::kDelete:
            for (const auto& request : SelectedRecords())
                activity->Cancel(*request);
            return;
        case kCopyUrl:
            QGuiApplication::clipboard()->setText(QString::fromStdString(
                static_cast<const CHttpHeader&>(*SelectedRecords().front()).GetCanonicalUrl()));
            return;
        case kCancelAllPrefetch:
            activity->CancelAllPrefetch();
            return;
        case kCancelAllScheduled:
            activity->CancelAllScheduled();
            return;
        default:
            CItemListView::OnCommand(command);
    }
}

// With three rows selected the menu offers Cancel but not Copy URL; off the rows only the
// list-wide commands remain.
void CRequestsListView::FillContextMenu(CPopupMenuBuilder& menu, bool onRow) {
    if (onRow) {
        menu.Add({cmd::kDelete, 0, 0, "&Cancel"});
        if (SelectedRecords().size() == 1) menu.Add({kCopyUrl, 0, 0, "Copy &URL"});
        menu.Add({});
    }
    menu.Add({kCancelAllPrefetch, 0, 0, "Cancel All &Prefetch Requests"});
    menu.Add({kCancelAllScheduled, 0, 0, "Cancel All &Scheduled Requests"});
}

CActiveClientsListView::CActiveClientsListView(const ViewContext& context)
    : CItemListView(context, std::make_unique<CClientRules>(), ClientIcon, true) {
    if (CDVCurrentUsers* users = Users()) users->Rearm();
    LoadItems();
}

CActiveClientsListView::~CActiveClientsListView() {
    EmptyRows();
    if (CDVCurrentUsers* users = Users()) users->StopWatching();
}

CDVCurrentUsers* CActiveClientsListView::Users() const {
    return dynamic_cast<CDVCurrentUsers*>(Item());
}
