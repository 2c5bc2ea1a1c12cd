/*
 * Gives service records their link to the engine: three plain functions, installed together, that
 * make a record's runtime, list the machine's addresses and make an empty IP-mask list. Plain
 * functions carry no state, so the installed parts sit in a function-local static that the first
 * two read. The parts must be installed before either of those runs.
 */
#include "engine/core/ProxyEngineHooks.h"

#include <optional>

#include "engine/dhcp/DHCPServices.h"
#include "engine/dns/DNSServices.h"
#include "engine/ftp/FtpServices.h"
#include "engine/http/HttpServices.h"
#include "engine/mail/MailServices.h"
#include "engine/rtsp/RtspServices.h"
#include "engine/rules/IPMaskList.h"
#include "engine/rules/MachineIdentity.h"
#include "engine/services/MappingServices.h"
#include "engine/services/ProxyServiceFactory.h"
#include "engine/socks/SocksServices.h"
#include "engine/telnet/TelnetServices.h"

namespace {

// The record hooks are plain functions: they find the parts here.
std::optional<ProxyEngineParts>& Parts() {
    static std::optional<ProxyEngineParts> parts;
    return parts;
}

const CProxyServiceFactory& Factory() {
    // Built when the first runtime is asked for, then kept; registering HTTP already reads the
    // parts.
    static const CProxyServiceFactory factory = [] {
        CProxyServiceFactory made;
        RegisterMappingServices(made);
        Parts()->http.Register(made);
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
    return Factory().Make(proxy, Parts()->context());
}

std::vector<std::string> HostAddresses() {
    return Parts()->machine.GetLocalAddresses(true);
}

std::unique_ptr<CObject> MakeIpMasks() {
    return std::make_unique<CIPMaskList>();
}

}  // namespace

void InstallProxyEngineHooks(const ProxyEngineParts& parts) {
    // Emplaced, not assigned: the struct holds references, which cannot be rebound. This comes
    // before the hooks are set because they dereference the optional unchecked.
    Parts().emplace(parts);
    SetProxyEngineHooks({MakeRuntime, HostAddresses, MakeIpMasks});
}
