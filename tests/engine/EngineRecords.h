// What a program reading the engine's records registers first: the record classes, and the IP-mask
// list class that service records embed.
#pragma once

#include <memory>

#include "engine/rules/IPMaskList.h"
#include "shared/records/ProxyRuntime.h"
#include "shared/records/RecordClasses.h"

inline void RegisterEngineRecords() {
    RegisterRecordClasses();
    ProxyEngineHooks hooks;
    hooks.makeIpMasks = []() -> std::unique_ptr<CObject> { return std::make_unique<CIPMaskList>(); };
    SetProxyEngineHooks(hooks);
}
