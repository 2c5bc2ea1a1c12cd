/*
 * Pairs the POP3 proxy's record class with the service class that runs it.
 */
#include "engine/mail/MailServices.h"

#include "engine/mail/POP3Service.h"
#include "engine/services/ProxyServiceFactory.h"
#include "shared/records/POP3Proxy.h"

void RegisterMailServices(CProxyServiceFactory& factory) {
    factory.Register<CPOP3Service>(RUNTIME_CLASS(CPOP3Proxy));
}
