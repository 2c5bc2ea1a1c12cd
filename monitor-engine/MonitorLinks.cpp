#include "monitor-engine/MonitorLinks.h"

#include "monitor-engine/RasDialerLink.h"
#include "platform/link/CommandDialBackEnd.h"

MonitorLinks MonitorLinks::Make() {
    auto backEnd = std::make_shared<CommandDialBackEnd>(ReadMonitorDialCommands);
    return {std::make_unique<CRasDialerLink>(backEnd, std::make_shared<SteadyLinkClock>()),
            MakeMissingSharingControl(), MakeMissingTrafficCounters()};
}
