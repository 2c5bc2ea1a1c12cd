/*
 * Holds one shared set of engine hooks; install them before records are made, since until then the
 * IP-mask maker answers null.
 */
#include "shared/records/ProxyRuntime.h"

#include "platform/Archive.h"

namespace {
ProxyEngineHooks s_hooks;
}  // namespace

void SetProxyEngineHooks(const ProxyEngineHooks& hooks) {
    s_hooks = hooks;
}

const ProxyEngineHooks& GetProxyEngineHooks() {
    return s_hooks;
}

std::unique_ptr<CObject> MakeIpMaskList() {
    return s_hooks.makeIpMasks ? s_hooks.makeIpMasks() : nullptr;
}

void SerializeIpMaskList(CObject* masks, CArchive& ar) {
    if (!masks) ar.Fail(CArchiveException::badClass);
    masks->Serialize(ar);
}
