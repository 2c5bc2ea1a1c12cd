#include "engine/core/ProxyEngineHooks.h"

#include "engine/core/EngineApp.h"
#include "engine/dhcp/DHCPServices.h"
#include "engine/dns/DNSServices.h"
#include "engine/ftp/FtpServices.h"
#include "engine/http/HttpServices.h"
#include "engine/mail/MailServices.h"
#include "engine/rtsp/RtspServices.h"
#include "engine/rules/IPMaskList.h"
#include "engine/services/MappingServices.h"
#include "engine/services/ProxyServiceFactory.h"
#include "engine/socks/SocksServices.h"
#include "engine/telnet/TelnetServices.h"

namespace {

const CProxyServiceFactory& Factory() {
    static const CProxyServiceFactory factory = [] {
        CProxyServiceFactory made;
        RegisterMappingServices(made);
        EngineApp().HttpServices().Register(made);
        RegisterDnsServices(made);
        RegisterDhcpServices(made);
        RegisterSocksServices(made);
        RegisterMailServices(made);
        RegisterFtpServices(made);
        RegisterTelnetServices(made);
        RegisterRtspServices(made);
        return made;
    }();
    return factory;
}

std::unique_ptr<CProxyRuntime> MakeRuntime(CProxy& proxy) {
    return Factory().Make(proxy, EngineApp().MakeServiceContext());
}

std::vector<std::string> HostAddresses() {
    return EngineApp().GetLocalAddresses(true);
}

std::unique_ptr<CObject> MakeIpMasks() {
    return std::make_unique<CIPMaskList>();
}

}  // namespace

void InstallProxyEngineHooks() {
    SetProxyEngineHooks({MakeRuntime, HostAddresses, MakeIpMasks});
}
