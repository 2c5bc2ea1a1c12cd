// The services this library serves: the FTP proxy.
#pragma once

class CProxyServiceFactory;

void RegisterFtpServices(CProxyServiceFactory& factory);
