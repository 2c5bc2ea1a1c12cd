// The access and login context of the services, read from the parts of the engine that decide:
// the machine's identity, the client list, the IP masks, the site rules, the DNS cache and the
// running services. A part the engine has not made yet (or has let go) answers as absent.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/rules/WordList.h"
#include "engine/services/Access.h"

class CClientConnectionList;
class CDnsCache;
class CMachineIdentity;
class CProxies;

class CEngineAccess : public IAccess {
  public:
    // The engine's own slots, which it fills on start and empties on stop.
    struct Parts {
        CMachineIdentity& machine;
        const std::unique_ptr<CClientConnectionList>& clients;
        const std::unique_ptr<CIPMaskList>& ipMasks;
        const std::unique_ptr<CDnsCache>& dnsCache;
        const std::unique_ptr<CSites>& sites;
        const std::unique_ptr<CFilters>& alwaysCheckFilters;
        const std::unique_ptr<CProxies>& proxies;
        const int32_t& configPort;
        const std::unique_ptr<CAdSites>& adSites;
        const std::unique_ptr<CFilterSiteRules>& filterSiteRules;
        const std::array<std::unique_ptr<CWordList>, kWordListCount>& wordLists;
    };

    explicit CEngineAccess(const Parts& parts) : m_parts(parts) {}

    bool IsLocalAddress(std::string_view address) const override;
    bool IsOwnService(std::string_view address, UINT port) const override;
    bool IsRequestAllowed(CDalvantoSocket* client, const std::string& host) override;
    bool AuthenticateClient(CDalvantoSocket* client, CDalvantoSocket* server, const std::string& user,
                            const std::string& password, bool logFailure) override;
    CIPMaskList* IPMasks() const override { return m_parts.ipMasks.get(); }
    bool HasBannedBypass(IProxiedClient& client) const override;
    std::string UserAtClient(const std::string& client) const override;
    CSites* Sites() const override { return m_parts.sites.get(); }
    CFilters* AlwaysCheckFilters() const override { return m_parts.alwaysCheckFilters.get(); }
    CAdSites* AdSites() const override { return m_parts.adSites.get(); }
    CFilterSiteRules* FilterSiteRules() const override { return m_parts.filterSiteRules.get(); }
    const CWordList* WordList(size_t kind) const override {
        return kind < kWordListCount ? m_parts.wordLists[kind].get() : nullptr;
    }
    bool ResolveHost(const std::string& host, const std::string& user, std::string& address,
                     bool& banned) override;
    void RememberHostAddress(const std::string& host, const std::string& address) override;

  private:
    // The DNS cache and the site lists decide once they exist; until then nothing is banned.
    bool IsBannedForUser(const std::string& host, const std::string& user) const;

    Parts m_parts;
};
