#include "engine/mail/MailServices.h"

#include "engine/mail/POP3Service.h"
#include "engine/services/ProxyServiceFactory.h"
#include "shared/POP3Proxy.h"

namespace {
std::unique_ptr<CProxyRuntime> MakePOP3(CProxy& proxy, IServiceContext& context) {
    return std::make_unique<CPOP3Service>(proxy, context);
}
}  // namespace

void RegisterMailServices(CProxyServiceFactory& factory) {
    factory.Register(RUNTIME_CLASS(CPOP3Proxy), &MakePOP3);
}
