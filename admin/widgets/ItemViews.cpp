#include "admin/widgets/ItemViews.h"

#include <functional>
#include <map>

#include "admin/core/HelpIds.h"
#include "admin/core/ItemTypes.h"
#include "admin/widgets/AdDatabaseView.h"
#include "admin/widgets/MonitorListViews.h"
#include "admin/widgets/PrefetchOptionsView.h"
#include "admin/widgets/SiteListViews.h"
#include "admin/widgets/StatusViews.h"
#include "admin/widgets/UserListViews.h"
#include "admin/widgets/UserOptionsView.h"

namespace {

using Maker = std::function<CDVTrevalloView*(const ViewContext&)>;

template <typename View>
Maker Make() {
    return [](const ViewContext& context) { return new View(context); };
}

const std::map<int32_t, Maker>& Makers() {
    static const std::map<int32_t, Maker> makers = {
        {item_type::kActivity, Make<CRequestsListView>()},
        {item_type::kPerformance, Make<CPerformanceView>()},
        {item_type::kCurrentUsers, Make<CActiveClientsListView>()},
        {item_type::kPrefetch, Make<CPrefetchOptionsView>()},
        {item_type::kLogin, Make<CLoginView>()},
        {item_type::kUsers, Make<CUsersListView>()},
        {item_type::kGroups, Make<CUserGroupsListView>()},
        {item_type::kSiteList, MakeSiteListView},
        {item_type::kSiteFilters, Make<CFilterSitesListView>()},
        {item_type::kAdSites, Make<CAdSitesListView>()},
        {item_type::kAdDatabase, Make<CAdDatabaseView>()},
        {item_type::kUsersAndGroups, Make<CUserOptionsView>()},
        {item_type::kStore,
         [](const ViewContext& context) {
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

CDVTrevalloView* MakeItemView(int32_t typeCode, const ViewContext& context) {
    auto found = Makers().find(typeCode);
    // A view needs its item; without one (no node) the pane stays empty.
    if (found == Makers().end() || !context.item) return new CDVTrevalloView(context);
    return found->second(context);
}
