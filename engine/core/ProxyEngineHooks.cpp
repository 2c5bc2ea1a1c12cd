#include "engine/core/ProxyEngineHooks.h"

#include <memory>

#include "engine/core/EngineApp.h"
#include "engine/http/WWWProxyService.h"
#include "engine/rules/IPMaskList.h"
#include "engine/services/DormantService.h"
#include "engine/services/RangeMapService.h"
#include "engine/services/TCPMapService.h"
#include "engine/services/UDPMapService.h"
#include "shared/TCPMapProxy.h"
#include "shared/TCPRangeMapProxy.h"
#include "shared/UDPMapProxy.h"
#include "shared/UDPRangeMapProxy.h"
#include "shared/WWWProxy.h"

namespace {

template <class T>
std::unique_ptr<CMapProxy> MakeSingle() {
    return std::make_unique<T>();
}

// By the record's own class: a subclass of a mapping (POP3, FTP, DNS) has a protocol of its own.
std::unique_ptr<CProxyRuntime> MakeRuntime(CProxy& proxy) {
    CEngineApp& app = EngineApp();
    const CRuntimeClass* cls = proxy.GetRuntimeClass();
    if (cls == RUNTIME_CLASS(CTCPMapProxy)) return std::make_unique<CTCPMapService>(proxy, app);
    if (cls == RUNTIME_CLASS(CUDPMapProxy)) return std::make_unique<CUDPMapService>(proxy, app);
    if (cls == RUNTIME_CLASS(CWWWProxy)) return std::make_unique<CWWWProxyService>(proxy, app);
    if (cls == RUNTIME_CLASS(CTCPRangeMapProxy))
        return std::make_unique<CRangeMapService>(proxy, app, &MakeSingle<CTCPMapProxy>);
    if (cls == RUNTIME_CLASS(CUDPRangeMapProxy))
        return std::make_unique<CRangeMapService>(proxy, app, &MakeSingle<CUDPMapProxy>);
    return std::make_unique<CDormantService>(proxy, app);
}

std::vector<std::string> HostAddresses() {
    return EngineApp().GetLocalAddresses(true);
}

std::unique_ptr<CObject> MakeIpMasks() {
    return std::make_unique<CIPMaskList>();
}

}  // namespace

void InstallProxyEngineHooks() {
    SetProxyEngineHooks({MakeRuntime, HostAddresses, MakeIpMasks});
}
