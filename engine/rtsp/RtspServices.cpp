/*
 * Registers CRtspService with the factory as the service that runs a CRtspProxy configuration.
 */
#include "engine/rtsp/RtspServices.h"

#include "engine/rtsp/RtspService.h"
#include "engine/services/ProxyServiceFactory.h"
#include "shared/records/RtspProxy.h"

void RegisterRtspServices(CProxyServiceFactory& factory) {
    factory.Register<CRtspService>(RUNTIME_CLASS(CRtspProxy));
}
