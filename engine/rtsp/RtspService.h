// A running RTSP proxy.
#pragma once

#include "engine/rtsp/RtspClientSocket.h"
#include "engine/rtsp/RtspServerSocket.h"
#include "engine/services/ProxyServiceOf.h"

using CRtspService = CProxyServiceOf<CRtspClientSocket, CRtspServerSocket>;
