/*
 * Tells the service factory which service runs each of four mapping records. Single-port records
 * name their service class directly, while both range records share one range service.
 */
#include "engine/services/MappingServices.h"

#include "engine/services/ProxyServiceFactory.h"
#include "engine/services/RangeMapService.h"
#include "engine/services/TCPMapService.h"
#include "engine/services/UDPMapService.h"
#include "shared/records/TCPMapProxy.h"
#include "shared/records/TCPRangeMapProxy.h"
#include "shared/records/UDPMapProxy.h"
#include "shared/records/UDPRangeMapProxy.h"

namespace {

template <class Single>
std::unique_ptr<CMapProxy> MakeSingle() {
    return std::make_unique<Single>();
}

template <class Single>
std::unique_ptr<CProxyRuntime> MakeRange(CProxy& proxy, const ServiceContext& context) {
    // The range service gets this function to make its single-port records, which is all that
    // differs between the TCP and UDP ranges here.
    return std::make_unique<CRangeMapService>(proxy, context, &MakeSingle<Single>);
}

}  // namespace

void RegisterMappingServices(CProxyServiceFactory& factory) {
    factory.Register<CTCPMapService>(RUNTIME_CLASS(CTCPMapProxy));
    factory.Register<CUDPMapService>(RUNTIME_CLASS(CUDPMapProxy));
    factory.Register(RUNTIME_CLASS(CTCPRangeMapProxy), &MakeRange<CTCPMapProxy>);
    factory.Register(RUNTIME_CLASS(CUDPRangeMapProxy), &MakeRange<CUDPMapProxy>);
}
