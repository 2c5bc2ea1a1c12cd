/*
 * Judges idleness from one setting, used whole for traffic and halved for cache answers.
 */
#include "engine/core/EngineIdle.h"

#include "engine/core/EngineSettings.h"
#include "engine/services/TrafficTotals.h"

bool IsEngineIdle(const CEngineSettings& settings, const CTrafficTotals& traffic) {
    int32_t idle = settings.Get<PrefetchSettings>().okayToPrefetchAfter;
    // A negative setting counts as 0; cast directly, -1 would become 4294967295.
    DWORD span = idle > 0 ? static_cast<DWORD>(idle) : 0;
    return !traffic.HadRecentTraffic(span) && !traffic.HadRecentCacheTraffic(span / 2);
}
