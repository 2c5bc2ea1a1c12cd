/*
 * Turns a node's type code into the widget the right pane shows for it. A table maps each code to
 * a maker function, and MakeItemView looks the code up and runs the maker on the context it was
 * given. Codes that only group other nodes get a text view with a help id and a sentence of
 * guidance. A code outside the table, or a context without an item, gives the plain base view, so
 * the caller receives a view in either case. To add a node type, add its row to the table.
 */
#include "admin/widgets/ItemViews.h"

#include <functional>
#include <map>

#include "admin/core/HelpIds.h"
#include "admin/core/ItemTypes.h"
#include "admin/widgets/AdDatabaseView.h"
#include "admin/widgets/CacheView.h"
#include "admin/widgets/ConfigOptionsView.h"
#include "admin/widgets/DialerView.h"
#include "admin/widgets/IPRangesView.h"
#include "admin/widgets/MonitorListViews.h"
#include "admin/widgets/PrefetchOptionsView.h"
#include "admin/widgets/ProxiesListView.h"
#include "admin/widgets/ReportsView.h"
#include "admin/widgets/SchedulerListView.h"
#include "admin/widgets/SiteListViews.h"
#include "admin/widgets/StatusViews.h"
#include "admin/widgets/UserListViews.h"
#include "admin/widgets/UserOptionsView.h"

namespace {

using Maker = std::function<CDVTrevalloView*(const ViewContext&)>;

// The maker passes the context and nothing else, so a class named in the table needs a constructor
// that accepts just a ViewContext. No view exists until MakeItemView calls the maker.
template <typename View>
Maker Make() {
    return [](const ViewContext& context) { return new View(context); };
}

Maker Heading(int32_t helpId, const char* text) {
    // Only the pointer to the text is captured, and the maker lives as long as the static table,
    // so the text must be a string literal or something else that lasts as long.
    return [helpId, text](const ViewContext& context) { return new CFolderTextView(context, helpId, text); };
}

const std::map<int32_t, Maker>& Makers() {
    // Built on the first call and shared by later ones. A code can have one row only: if two rows
    // had the same code, the map would silently keep just one of them.
    static const std::map<int32_t, Maker> makers = {
        {item_type::kActivity, Make<CRequestsListView>()},
        {item_type::kPerformance, Make<CPerformanceView>()},
        {item_type::kCurrentUsers, Make<CActiveClientsListView>()},
        {item_type::kPrefetch, Make<CPrefetchOptionsView>()},
        {item_type::kSiteReports, Make<CReportsView>()},
        {item_type::kUserReports, Make<CReportsView>()},
        {item_type::kLogin, Make<CLoginView>()},
        {item_type::kUsers, Make<CUsersListView>()},
        {item_type::kGroups, Make<CUserGroupsListView>()},
        {item_type::kServers, Make<CProxiesListView>()},
        {item_type::kScheduler, Make<CSchedulerListView>()},
        {item_type::kSiteList, MakeSiteListView},
        {item_type::kSiteFilters, Make<CFilterSitesListView>()},
        {item_type::kAdSites, Make<CAdSitesListView>()},
        {item_type::kAdDatabase, Make<CAdDatabaseView>()},
        {item_type::kUsersAndGroups, Make<CUserOptionsView>()},
        {item_type::kIPRanges, Make<CIPMasksView>()},
        {item_type::kStorage, Make<CCacheView>()},
        {item_type::kAdministration, Make<CConfigOptionsView>()},
        {item_type::kDialer, Make<CDialerView>()},
        {item_type::kBlock, Heading(help_id::kBlock,
                                    "Select any of the items below to configure DUduroz for the "
                                    "Brackenfold engine.  Press Shift+F1 for help.")},
        {item_type::kFetch, Heading(help_id::kFetch,
                                    "Select any of the items below to configure ZOzudiv for the "
                                    "Brackenfold engine.  Press Shift+F1 for help.")},
        {item_type::kFiltering,
         Heading(
             help_id::kFiltering,
             "Brackenfold supports two types of filtering, content filtering (for WWW Proxy Servers) and "
             "site "
             "filtering (for all servers).  Use the items below to configure Brackenfold for the filtering "
             "you need.")},
        {item_type::kStore,
         [](const ViewContext& context) {
             // Same result as a row made with Heading: a text view built from the context, a help
             // id and a fixed text.
             return new CFolderTextView(context, help_id::kStore,
                                        "Select any of the items below to configure DVstore for the "
                                        "Brackenfold engine.  Press Shift+F1 for help.");
         }},
        {item_type::kMonitor,
         [](const ViewContext& context) {
             return new CFolderTextView(context, help_id::kMonitor,
                                        "Select any of the items below to monitor the Brackenfold engine.  "
                                        "Press Shift+F1 for help.");
         }},
    };
    return makers;
}

}  // namespace

// The view is created with new and handed over: the caller must give it a parent or delete it.
// CMainFrame puts it in its splitter, which becomes its parent.
CDVTrevalloView* MakeItemView(int32_t typeCode, const ViewContext& context) {
    auto found = Makers().find(typeCode);
    // A view needs its item; without one (no node) the pane stays empty.
    if (found == Makers().end() || !context.item) return new CDVTrevalloView(context);
    // The item is known to be set here, so the makers in the table can count on context.item.
    return found->second(context);
}
