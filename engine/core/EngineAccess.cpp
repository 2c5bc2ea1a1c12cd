/*
 * Answers access questions by asking whichever engine parts exist at the moment of the call. The
 * parts are held as references to the engine's own pointers, so a part that appears or goes is
 * noticed without any notification. Where a part is absent, a login fails, a user name is empty
 * and a host is not banned.
 */
#include "engine/core/EngineAccess.h"

#include "engine/core/AccessDecision.h"
#include "engine/core/ClientConnectionList.h"
#include "engine/core/Proxies.h"
#include "engine/rules/DnsCache.h"
#include "engine/rules/MachineIdentity.h"
#include "engine/rules/Sites.h"

bool CEngineAccess::IsLocalAddress(std::string_view address) const {
    return m_parts.machine.IsLocalAddress(address);
}

bool CEngineAccess::IsOwnService(std::string_view address, UINT port) const {
    const auto& proxies = m_parts.proxies;
    bool ownPort =
        static_cast<int32_t>(port) == m_parts.configPort || (proxies && proxies->IsServedPort(port));
    // The port is tested first, so the machine's addresses are looked at only for a port the
    // engine itself uses.
    return ownPort && m_parts.machine.IsOwnAddressNow(address);
}

bool CEngineAccess::IsRequestAllowed(CDalvantoSocket* client, const std::string& host) {
    // The leading :: picks the free function; without it the member would be found first and the
    // argument lists would not match.
    return ::IsRequestAllowed(
        client, host, m_parts.clients.get(),
        [this](const std::string& h, const std::string& user) { return IsBannedForUser(h, user); });
}

bool CEngineAccess::IsBannedForUser(const std::string& host, const std::string& user) const {
    // A literal address the cache does not know is tested against the entries that carry it.
    int32_t refused = 0;
    // No address is wanted here, only the refusal; a refusal also spares the site lists their
    // lookup.
    if (m_parts.dnsCache) m_parts.dnsCache->LookupHost(host, nullptr, &refused, user);
    return refused || (m_parts.sites && m_parts.sites->IsBannedUrl(host, user));
}

bool CEngineAccess::AuthenticateClient(CDalvantoSocket* client, CDalvantoSocket* server,
                                       const std::string& user, const std::string& password,
                                       bool logFailure) {
    const auto& clients = m_parts.clients;
    return clients && clients->AuthenticateClient(client, server, user, password, logFailure);
}

bool CEngineAccess::HasBannedBypass(IProxiedClient& client) const {
    return m_parts.clients && m_parts.clients->GetBannedBypass(client);
}

std::string CEngineAccess::UserAtClient(const std::string& client) const {
    return m_parts.clients ? m_parts.clients->GetUserName(client) : std::string();
}

// True means only that a cache was asked, so callers must still check address and banned. Both are
// reset first and hold no stale value when it returns false.
bool CEngineAccess::ResolveHost(const std::string& host, const std::string& user, std::string& address,
                                bool& banned) {
    address.clear();
    banned = false;
    if (!m_parts.dnsCache) return false;
    int32_t refused = 0;
    m_parts.dnsCache->LookupHost(host, &address, &refused, user);
    banned = refused != 0;
    return true;
}

void CEngineAccess::RememberHostAddress(const std::string& host, const std::string& address) {
    if (m_parts.dnsCache) m_parts.dnsCache->AddHost(host, address);
}
