/*
 * Builds the filtering branch of the tree and handles the messages for site lists, filter sites
 * and ad sites. Each list names its codes, hints and record class and leaves the work to
 * HandleRecordCodes of the base item. The site lists share one set of codes and one request on the
 * connection, and each keeps the sites that carry its own mark. Dropped shortcuts become records
 * already filled in for the list they fell on.
 */
#include "admin/core/FilteringItems.h"

#include "admin/core/ItemTypes.h"
#include "admin/core/ServerConnection.h"
#include "shared/records/AdSite.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/FilterSite.h"
#include "shared/records/Site.h"

namespace {

// A request code of 0 means that Refresh has nothing to ask for: this node groups the others,
// which fetch their own contents.
const CItemResources kFiltering{
    CDVMachineItem::kCollapsedBit | item_type::kFiltering, "Filtering", 174,
    "Allows you to increase your Internet performance by eliminating unwanted content.", 0};
const CItemResources kSiteFilters{item_type::kSiteFilters, "Site Filter Settings", 175,
                                  "Allows you to define special filtering rules for specific Web sites.",
                                  CFG_LIST_FILTER_SITES};
const CItemResources kAdDatabase{item_type::kAdDatabase, "Ad Database", 177,
                                 "Allows you to define what URLs are considered advertisements.", 0};
const CItemResources kAdSites{item_type::kAdSites, "Ad Sites", 175,
                              "Allows you to define special advertisement URLs for sites.",
                              CFG_LIST_AD_SITES};

// What sets one site list apart from another: its tree entry and the hints its views listen for.
// Type and request code are the same in all the rows.
struct SiteKind {
    CItemResources resources;
    int32_t addedHint, changedHint, deletedHint;
};
// KindOf uses the Kind value as index, so the rows must stand in the order of that enumeration. A
// new kind needs its row at the matching place.
const SiteKind kSiteKinds[] = {
    {{item_type::kSiteList, "Banned Sites", 155, "Allows you to ban specific sites from access.",
      CFG_LIST_SITES},
     HINT_BANNED_ADDED,
     HINT_BANNED_CHANGED,
     HINT_BANNED_DELETED},
    {{item_type::kSiteList, "Approved Sites", 278, "Allows you to approve specific sites for access.",
      CFG_LIST_SITES},
     HINT_APPROVED_ADDED,
     HINT_APPROVED_CHANGED,
     HINT_APPROVED_DELETED},
    {{item_type::kSiteList, "Don't Cache Sites", 280,
      "Allows you to tell Brackenfold you don't want a site cached.", CFG_LIST_SITES},
     HINT_DONT_CACHE_ADDED,
     HINT_DONT_CACHE_CHANGED,
     HINT_DONT_CACHE_DELETED},
    {{item_type::kSiteList, "Don't Prefetch Sites", 5022,
      "Allows you to tell Brackenfold you don't want a site prefetched.", CFG_LIST_SITES},
     HINT_DONT_PREFETCH_ADDED,
     HINT_DONT_PREFETCH_CHANGED,
     HINT_DONT_PREFETCH_DELETED},
};

const SiteKind& KindOf(CDVSiteList::Kind kind) {
    return kSiteKinds[static_cast<int>(kind)];
}

void NewEntry(std::vector<CPopupMenuItem>& menu) {
    menu.push_back({32781, 0, 0, "&New..."});
}

}  // namespace

CDVSiteList::CDVSiteList(CServerConnection* connection, Kind kind)
    : CDVMachineItem(connection, KindOf(kind).resources), m_kind(kind) {}

// One answer serves all the site lists, so the connection remembers whether it is still to be
// asked for. The first list refreshed sends the request, and the later ones find the mark cleared
// and send nothing. This list's own request is dropped in either case.
void CDVSiteList::Refresh() {
    if (!RequestCode()) return;
    ClearRequest();
    CServerConnection* connection = Connection();
    if (!connection || !connection->SitesNotYetListed()) return;
    // The mark is cleared only after a successful send, so after a failure another site list can
    // still ask.
    if (connection->SendCode(CFG_LIST_SITES)) connection->ClearSitesNotYetListed();
}

// Every site list sees the same messages, and this test sorts them. The marks are independent
// fields, so a site that is both banned and not cached belongs to two lists. A record of another
// class is refused.
bool CDVSiteList::Keeps(const CDVObject& record) const {
    auto* site = dynamic_cast<const CSite*>(&record);
    if (!site) return false;
    switch (m_kind) {
        case Kind::kBanned:
            return site->m_banned != 0;
        case Kind::kApproved:
            return site->m_approved != 0;
        case Kind::kDontCache:
            return site->m_notCached != 0;
        case Kind::kDontPrefetch:
            return site->m_notPrefetched != 0;
    }
    return false;
}

void CDVSiteList::OnMessage(const CDVMessage& message) {
    // Until the sites have been asked for, the banned list passes over every message; the other
    // kinds have no such wait.
    if (m_kind == Kind::kBanned && Connection() && Connection()->SitesNotYetListed()) return;
    const SiteKind& kind = KindOf(m_kind);
    // The closing false makes the deleted hint carry the message instead of the record. The codes
    // are built per call because the hints depend on the kind.
    RecordCodes codes{CFG_SITE_ADDED,   CFG_SITE_CHANGED, CFG_SITE_DELETED, kind.addedHint,
                      kind.changedHint, kind.deletedHint, {"CSite"},        false};
    HandleRecordCodes(message, codes);
}

// Just one mark is set, the one that Keeps tests for this kind, so the record fits the list it was
// dropped on. On a banned list m_banned becomes 1 and the other three 0.
std::unique_ptr<CSite> CDVSiteList::NewDroppedSite(const std::string& title, const std::string& url) const {
    auto site = std::make_unique<CSite>();
    site->m_name = title;
    site->m_address = url;
    site->m_banned = m_kind == Kind::kBanned;
    site->m_approved = m_kind == Kind::kApproved;
    site->m_notCached = m_kind == Kind::kDontCache;
    site->m_notPrefetched = m_kind == Kind::kDontPrefetch;
    return site;
}

std::unique_ptr<CDVObject> CDVSiteList::NewDroppedRecord(const std::string& title,
                                                         const std::string& url) const {
    return NewDroppedSite(title, url);
}

void CDVSiteList::FillContextMenu(std::vector<CPopupMenuItem>& menu) const {
    NewEntry(menu);
}

CDVSiteFilters::CDVSiteFilters(CServerConnection* connection) : CDVMachineItem(connection, kSiteFilters) {}

void CDVSiteFilters::OnMessage(const CDVMessage& message) {
    // Built once and shared, since nothing in it depends on the item, unlike the codes of the site
    // lists.
    static const RecordCodes kCodes{
        CFG_FILTER_SITE_ADDED,    CFG_FILTER_SITE_CHANGED,  CFG_FILTER_SITE_DELETED, HINT_FILTER_SITE_ADDED,
        HINT_FILTER_SITE_CHANGED, HINT_FILTER_SITE_DELETED, {"CFilterSite"},         false};
    HandleRecordCodes(message, kCodes);
}

// Here the address goes into m_site and the title into the description, where a CSite takes them
// as address and name.
std::unique_ptr<CFilterSite> CDVSiteFilters::NewDroppedSite(const std::string& title,
                                                            const std::string& url) {
    auto site = std::make_unique<CFilterSite>();
    site->m_site = url;
    site->m_description = title;
    return site;
}

std::unique_ptr<CDVObject> CDVSiteFilters::NewDroppedRecord(const std::string& title,
                                                            const std::string& url) const {
    return NewDroppedSite(title, url);
}

std::unique_ptr<CDVObject> CDVAdSites::NewDroppedRecord(const std::string& title,
                                                        const std::string& url) const {
    auto site = std::make_unique<CAdSite>();
    site->m_site = url;
    site->m_description = title;
    return site;
}

void CDVSiteFilters::FillContextMenu(std::vector<CPopupMenuItem>& menu) const {
    NewEntry(menu);
}

CDVAdSites::CDVAdSites(CServerConnection* connection) : CDVMachineItem(connection, kAdSites) {}

void CDVAdSites::OnMessage(const CDVMessage& message) {
    static const RecordCodes kCodes{
        CFG_AD_SITE_ADDED,    CFG_AD_SITE_CHANGED,  CFG_AD_SITE_DELETED, HINT_AD_SITE_ADDED,
        HINT_AD_SITE_CHANGED, HINT_AD_SITE_DELETED, {"CAdSite"},         false};
    HandleRecordCodes(message, kCodes);
}

void CDVAdSites::FillContextMenu(std::vector<CPopupMenuItem>& menu) const {
    NewEntry(menu);
}

// The raw pointer is taken before the move, which empties the unique_ptr. The child list owns the
// item, so m_adSites is good only as long as that child is not removed or cleared away.
CDVAdDatabase::CDVAdDatabase(CServerConnection* connection) : CDVMachineItem(connection, kAdDatabase) {
    auto adSites = std::make_unique<CDVAdSites>(connection);
    m_adSites = adSites.get();
    AddChild(std::move(adSites));
}

// This node's own request code is 0 at the start, so what gets sent is normally the child's
// request. Showing the database thereby fills the ad sites as well.
void CDVAdDatabase::Refresh() {
    CDVMachineItem::Refresh();
    m_adSites->Refresh();
}

// Replaces the base behaviour, so no message is kept here. The header arrives as a CAdSite record
// that lives only for the hint; views must copy what they need from it.
void CDVAdDatabase::OnMessage(const CDVMessage& message) {
    if (message.m_code != CFG_AD_DATABASE_HEADER) return;
    std::unique_ptr<CDVObject> header = CreateRecord(message, {"CAdSite"});
    if (header) Hint(HINT_AD_DATABASE_HEADER, header.get());
}

// The order of the calls is the order of the rows in the tree. The ad database adds its own child
// while it is being constructed, so with a connection that child is announced before its parent
// is.
CDVFiltering::CDVFiltering(CServerConnection* connection) : CDVMachineItem(connection, kFiltering) {
    AddChild(std::make_unique<CDVSiteFilters>(connection));
    AddChild(std::make_unique<CDVAdDatabase>(connection));
    AddChild(std::make_unique<CDVSiteList>(connection, CDVSiteList::Kind::kBanned));
    AddChild(std::make_unique<CDVSiteList>(connection, CDVSiteList::Kind::kApproved));
}
