#include "admin/widgets/ItemViews.h"

#include <functional>
#include <map>

#include "admin/widgets/MonitorListViews.h"
#include "admin/widgets/PrefetchOptionsView.h"
#include "admin/widgets/StatusViews.h"

namespace {

using Maker = std::function<CDVTrevalloView*(const ViewContext&)>;

template <typename View>
Maker Make() {
    return [](const ViewContext& context) { return new View(context); };
}

const std::map<int32_t, Maker>& Makers() {
    static const std::map<int32_t, Maker> makers = {
        {1, Make<CRequestsListView>()},
        {4, Make<CPerformanceView>()},
        {7, Make<CActiveClientsListView>()},
        {10, Make<CPrefetchOptionsView>()},
        {34, Make<CLoginView>()},
        {63,
         [](const ViewContext& context) {
             return new CFolderTextView(context, 190,
                                        "Select any of the items below to configure DVstore for the "
                                        "Brackenfold engine.  Press Shift+F1 for help.");
         }},
        {65,
         [](const ViewContext& context) {
             return new CFolderTextView(context, 189,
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
