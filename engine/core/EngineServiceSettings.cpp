/*
 * Gives the services their view of the engine's settings and of each other. Plain settings are
 * picked out of the settings store, while name server and port questions go to the list of
 * services. The three upstream getters share UpstreamOf, so that name, port and the configured
 * test follow the same choice of kind.
 */
#include "engine/core/EngineServiceSettings.h"

#include "engine/core/EngineSettings.h"
#include "engine/core/Proxies.h"
#include "shared/records/WWWProxy.h"

ServiceSettings CEngineServiceSettings::GetServiceSettings() const {
    const CEngineSettings& settings = *m_parts.settings;
    return {settings.Get(&SetupSettings::acceptIp), settings.Get(&UserSettings::forceLogin) != 0};
}

HttpServiceSettings CEngineServiceSettings::GetHttpSettings() const {
    const CEngineSettings& settings = *m_parts.settings;
    // One copy is taken for both cache fields, so compare and compMinutes come from the same state
    // even if the settings are reloaded meanwhile.
    HttpCacheSettings cache = settings.Get<HttpCacheSettings>();
    return {cache.compare, cache.compMinutes, settings.Get<DialOnDemandSettings>().dialSchedulerOnly != 0};
}

void CEngineServiceSettings::SaveServices() {
    if (m_parts.proxies) m_parts.proxies->Save();
}

std::string CEngineServiceSettings::FindDNSServerFor(const std::string& client, const std::string& mask,
                                                     const std::string& ownAddress) const {
    const auto& proxies = m_parts.proxies;
    return proxies ? proxies->FindDNSServerFor(client, mask, ownAddress) : std::string();
}

namespace {
// The name and port an HTTP service keeps for the kind; null for an unknown kind.
const std::string* UpstreamOf(const CWWWProxy& service, int kind, int32_t& port) {
    // With the same-proxy switch on, kinds 2 and 3 turn into 1: asking for kind 3 gives the HTTP
    // host and port. The range test keeps other numbers, such as 0 or 4, from turning into a valid
    // kind.
    if (service.m_sameUpstreamForAll && kind >= 1 && kind <= 3) kind = 1;
    switch (kind) {
        case 1:
            port = service.m_httpUpstreamPort;
            return &service.m_httpUpstreamHost;
        case 2:
            port = service.m_secureUpstreamPort;
            return &service.m_secureUpstreamHost;
        case 3:
            port = service.m_ftpUpstreamPort;
            return &service.m_ftpUpstreamHost;
        default:
            // The port is set on this path too, because the callers pass in an uninitialised
            // variable and GetUpstreamProxyPort returns it without looking at the name.
            port = 80;
            return nullptr;
    }
}
}  // namespace

// Name and port are answered even while the upstream switch is off, so this is the test that tells
// whether they are to be used.
bool CEngineServiceSettings::GetUpstreamProxyConfigured(const CWWWProxy& service, int kind) const {
    int32_t port;
    const std::string* name = UpstreamOf(service, kind, port);
    return service.m_upstreamEnabled && name && !name->empty();
}

std::string CEngineServiceSettings::GetUpstreamProxyName(const CWWWProxy& service, int kind) const {
    int32_t port;
    const std::string* name = UpstreamOf(service, kind, port);
    return name ? *name : std::string();
}

int32_t CEngineServiceSettings::GetUpstreamProxyPort(const CWWWProxy& service, int kind) const {
    int32_t port;
    UpstreamOf(service, kind, port);
    return port;
}

bool CEngineServiceSettings::IsHttpProxyPort(UINT port) const {
    bool found = false;
    if (m_parts.proxies)
        m_parts.proxies->ForEach([&](CProxy& proxy) {
            // The runtime class must be exactly CWWWProxy, so derived services do not count, and
            // neither does a stopped service that is set to this port.
            if (proxy.GetRuntimeClass() == RUNTIME_CLASS(CWWWProxy) && proxy.m_running &&
                static_cast<UINT>(proxy.m_port) == port)
                found = true;
        });
    return found;
}
