#include "monitor-engine/MonitorLinks.h"

#include "monitor-engine/IcsController.h"
#include "monitor-engine/LinkTrafficCounters.h"
#include "monitor-engine/MonitorEngineApp.h"
#include "monitor-engine/RasDialerLink.h"
#include "platform/link/CommandDialBackEnd.h"

namespace {

// The controller has to be built before it can be asked whether it is usable; an unusable one is
// destroyed on return.
std::unique_ptr<ISharingControl> MakeSharingControl() {
    auto controller = std::make_unique<CIcsController>(std::make_unique<NftSharingRunner>(),
                                                       CMonitorEngineApp::ShowMessage);
    if (!controller->IsUsable()) return MakeMissingSharingControl();
    return controller;
}

}  // namespace

MonitorLinks MonitorLinks::Make() {
    auto backEnd = std::make_shared<CommandDialBackEnd>(ReadMonitorDialCommands);
    return {std::make_unique<CRasDialerLink>(backEnd, std::make_shared<SteadyLinkClock>()),
            MakeSharingControl(),
            std::make_unique<CLinkTrafficCounters>(std::make_unique<SystemLinkTables>(),
                                                   std::make_shared<SteadyLinkClock>())};
}
