#include "engine/ftp/FtpServices.h"

#include "engine/ftp/FTPService.h"
#include "engine/services/ProxyServiceFactory.h"
#include "shared/FTPProxy.h"

namespace {
std::unique_ptr<CProxyRuntime> MakeFTP(CProxy& proxy, IServiceContext& context) {
    return std::make_unique<CFTPService>(proxy, context);
}
}  // namespace

void RegisterFtpServices(CProxyServiceFactory& factory) {
    factory.Register(RUNTIME_CLASS(CFTPProxy), &MakeFTP);
}
