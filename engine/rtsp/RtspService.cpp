/*
 * Makes the two ends of a proxied RTSP connection, each built with this service and its connection
 * and owned by the caller.
 */
#include "engine/rtsp/RtspService.h"

#include "engine/rtsp/RtspClientSocket.h"
#include "engine/rtsp/RtspServerSocket.h"

std::unique_ptr<CProxyClientSocket> CRtspService::CreateClientSocket(CProxyConnection& connection) {
    return std::make_unique<CRtspClientSocket>(this, &connection);
}

std::unique_ptr<CProxyServerSocket> CRtspService::CreateServerSocket(CProxyConnection& connection) {
    return std::make_unique<CRtspServerSocket>(this, &connection);
}
