/*
 * Ties the CFTPProxy record class to CFTPService in the factory passed in.
 */
#include "engine/ftp/FtpServices.h"

#include "engine/ftp/FTPService.h"
#include "engine/services/ProxyServiceFactory.h"
#include "shared/records/FTPProxy.h"

void RegisterFtpServices(CProxyServiceFactory& factory) {
    factory.Register<CFTPService>(RUNTIME_CLASS(CFTPProxy));
}
