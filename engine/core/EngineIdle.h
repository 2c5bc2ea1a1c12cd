// Whether the engine has been quiet long enough for background work (prefetching, shared fetches).
#pragma once

class CEngineSettings;
class CTrafficTotals;

// No traffic within the prefetch idle time ("HTTP Prefetch" "OkayToPrefetchAfter") and nothing
// answered from the cache within half of it.
bool IsEngineIdle(const CEngineSettings& settings, const CTrafficTotals& traffic);
