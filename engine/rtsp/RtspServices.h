// The streaming services this library serves: the RTSP proxy.
#pragma once

class CProxyServiceFactory;

void RegisterRtspServices(CProxyServiceFactory& factory);
