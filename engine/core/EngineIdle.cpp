#include "engine/core/EngineIdle.h"

#include "engine/core/EngineApp.h"
#include "engine/core/EngineSettings.h"
#include "engine/services/TrafficTotals.h"

bool IsEngineIdle() {
    CEngineApp& app = EngineApp();
    int32_t idle = app.Settings().Get<PrefetchSettings>().okayToPrefetchAfter;
    DWORD span = idle > 0 ? static_cast<DWORD>(idle) : 0;
    return !app.Traffic().HadRecentTraffic(span) && !app.Traffic().HadRecentCacheTraffic(span / 2);
}
