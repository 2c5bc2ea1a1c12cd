#include "admin/widgets/ItemViews.h"

#include <functional>
#include <map>

#include "admin/widgets/MonitorListViews.h"

namespace {

using Maker = std::function<CDVTrevalloView*(const ViewContext&)>;

template <typename View>
Maker Make() {
    return [](const ViewContext& context) { return new View(context); };
}

const std::map<int32_t, Maker>& Makers() {
    static const std::map<int32_t, Maker> makers = {
        {1, Make<CRequestsListView>()},
        {7, Make<CActiveClientsListView>()},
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
