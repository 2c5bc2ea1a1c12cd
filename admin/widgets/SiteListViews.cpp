/*
 * Puts the records of one site list on screen and turns add, open and delete commands into dialogs
 * or requests to the engine. CSiteListView holds the shared steps, while a subclass supplies the
 * empty record and the dialog. Adding and opening both end in RunDialog, which runs the kind's
 * modal dialog through RunSending; deleting sends the selected records with the list's own code.
 * None of these steps touches a row directly.
 */
#include "admin/widgets/SiteListViews.h"

#include "admin/core/ServerConnection.h"
#include "admin/core/SiteListRules.h"
#include "admin/core/UserItems.h"
#include "admin/widgets/AdSiteDlg.h"
#include "admin/widgets/Artwork.h"
#include "admin/widgets/FilterSiteDlg.h"
#include "admin/widgets/SiteDlg.h"
#include "shared/records/AdSite.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/FilterSite.h"
#include "shared/records/Site.h"

namespace {

// The row images of the four lists, by kind.
constexpr int32_t kSiteListIcons[] = {276, 279, 281, 5023};
constexpr int32_t kAdSiteIcon = 285;
constexpr int32_t kFilterSiteIcon = 284;

// The cast is unchecked, so Record must be the type the list really holds; each RunDialog names
// the matching pair of dialog and record. The result of exec is dropped because with kOnOk the
// dialog does the sending itself.
template <class Dialog, class Record>
void RunSending(CServerConnection& connection, const CDVObject& record, bool isNew, QWidget* parent) {
    Dialog dialog(connection, static_cast<const Record&>(record), isNew, Dialog::Sending::kOnOk, parent);
    dialog.exec();
}

// Their dialogs choose users and groups.
void RefreshUsersAndGroups(CServerConnection* connection) {
    CDVUsersAndGroups* both = connection ? connection->UsersAndGroups() : nullptr;
    if (!both) return;
    if (both->Users()) both->Users()->Refresh();
    if (both->Groups()) both->Groups()->Refresh();
}

}  // namespace

CSiteListView::CSiteListView(const ViewContext& context, std::unique_ptr<CListRules> rules, int32_t iconId,
                             int32_t deleteCode, bool refreshesUsers)
    : CItemListView(
          context, std::move(rules),
          [iconId](int32_t image, const std::string&) {
              // The list's own icon replaces whatever image number the rules give; a negative
              // number leaves the row without one.
              return image < 0 ? QIcon() : artwork::TreeIcon(iconId);
          },
          false),
      m_deleteCode(deleteCode) {
    if (refreshesUsers) RefreshUsersAndGroups(Connection());
    LoadItems();
}

CSiteListView::~CSiteListView() {
    // Done here because the CSiteListView part of the object is already gone when the base
    // destructor runs.
    EmptyRows();
}

bool CSiteListView::TakesCommand(int32_t command) const {
    // The test is whether an answer exists, not whether it is true: a false is final, and a
    // command without an answer goes on to the base class.
    if (std::optional<bool> takes = TakesRecordCommand(command, Connection() != nullptr)) return *takes;
    return CItemListView::TakesCommand(command);
}

void CSiteListView::AddRecord() {
    if (std::unique_ptr<CDVObject> record = NewRecord()) RunDialog(*Connection(), *record, true);
}

void CSiteListView::OpenSelected() {
    std::vector<CItemListModel::Record> selected = SelectedRecords();
    if (selected.size() != 1 || !Connection()) return;
    // Held while the dialog is open: the engine may delete the row meanwhile.
    CItemListModel::Record record = selected.front();
    RunDialog(*Connection(), *record, false);
}

void CSiteListView::DeleteSelected() {
    // No question asked: the rows go when the engine says so.
    CServerConnection* connection = Connection();
    if (!connection) return;
    // Stops at the first record that cannot be sent: if the third of five fails, the first two
    // requests stand and the last two are not tried.
    for (const CItemListModel::Record& record : SelectedRecords())
        if (!connection->SendObject(*record, m_deleteCode)) return;
}

void CSiteListView::FillContextMenu(CPopupMenuBuilder& menu, bool onRow) {
    FillRecordMenu(menu, onRow);
}

CAdSitesListView::CAdSitesListView(const ViewContext& context)
    : CSiteListView(context, std::make_unique<CNamedSiteListRules>(CNamedSiteListRules::Records::kAdSites),
                    kAdSiteIcon, CFG_DELETE_AD_SITE, false) {}

std::unique_ptr<CDVObject> CAdSitesListView::NewRecord() const {
    return std::make_unique<CAdSite>();
}

void CAdSitesListView::RunDialog(CServerConnection& connection, const CDVObject& record, bool isNew) {
    RunSending<CAdSiteDlg, CAdSite>(connection, record, isNew, this);
}

CFilterSitesListView::CFilterSitesListView(const ViewContext& context)
    : CSiteListView(context,
                    std::make_unique<CNamedSiteListRules>(CNamedSiteListRules::Records::kFilterSites),
                    kFilterSiteIcon, CFG_DELETE_FILTER_SITE, true) {}

std::unique_ptr<CDVObject> CFilterSitesListView::NewRecord() const {
    return std::make_unique<CFilterSite>();
}

void CFilterSitesListView::RunDialog(CServerConnection& connection, const CDVObject& record, bool isNew) {
    RunSending<CFilterSiteDlg, CFilterSite>(connection, record, isNew, this);
}

// The kind's number is the index into kSiteListIcons, so the enum and the table must keep the same
// order; a kind numbered 2 gets 281. Only the banned and approved lists refresh users and groups.
CBannedSitesListView::CBannedSitesListView(const ViewContext& context, CDVSiteList::Kind kind)
    : CSiteListView(context, std::make_unique<CSiteListRules>(kind), kSiteListIcons[static_cast<int>(kind)],
                    CFG_DELETE_SITE,
                    kind == CDVSiteList::Kind::kBanned || kind == CDVSiteList::Kind::kApproved) {}

std::unique_ptr<CDVObject> CBannedSitesListView::NewRecord() const {
    auto* list = dynamic_cast<CDVSiteList*>(Item());
    // The item has gone or is of another type; AddRecord then opens no dialog.
    if (!list) return nullptr;
    return list->NewDroppedSite({}, {});
}

void CBannedSitesListView::RunDialog(CServerConnection& connection, const CDVObject& record, bool isNew) {
    RunSending<CSiteDlg, CSite>(connection, record, isNew, this);
}

CDVTrevalloView* MakeSiteListView(const ViewContext& context) {
    auto* list = dynamic_cast<CDVSiteList*>(context.item);
    // A missing item, or one that is no site list, counts as banned, which the default case
    // builds.
    switch (list ? list->GetKind() : CDVSiteList::Kind::kBanned) {
        case CDVSiteList::Kind::kApproved:
            return new CApprovedSitesListView(context);
        case CDVSiteList::Kind::kDontCache:
            return new CDontCacheSitesListView(context);
        case CDVSiteList::Kind::kDontPrefetch:
            return new CDontPrefetchSitesListView(context);
        default:
            return new CBannedSitesListView(context);
    }
}
