#include "admin/core/IPMaskList.h"

#include "shared/records/ProxyRuntime.h"

void CIPMaskList::InstallAsRecordMaker() {
    ProxyEngineHooks hooks = GetProxyEngineHooks();
    if (hooks.makeIpMasks) return;
    // No runtime and no host addresses: the program only edits records, which keep what the engine
    // wrote into them.
    hooks.makeIpMasks = []() -> std::unique_ptr<CObject> { return std::make_unique<CIPMaskList>(); };
    SetProxyEngineHooks(hooks);
}
