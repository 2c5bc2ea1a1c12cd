#include "engine/rtsp/RtspServices.h"

#include "engine/rtsp/RtspService.h"
#include "engine/services/ProxyServiceFactory.h"
#include "shared/RtspProxy.h"

namespace {
std::unique_ptr<CProxyRuntime> MakeRtsp(CProxy& proxy, IServiceContext& context) {
    return std::make_unique<CRtspService>(proxy, context);
}
}  // namespace

void RegisterRtspServices(CProxyServiceFactory& factory) {
    factory.Register(RUNTIME_CLASS(CRtspProxy), &MakeRtsp);
}
