// Who may be served and where: the machine's own addresses and services, the access decision and
// login, the IP masks, the site rules and the DNS cache's answers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/Types.h"

class CDalvantoSocket;
class CAdSites;
class CFilterSiteRules;
class CFilters;
class CWordList;
class IProxiedClient;
class CIPMaskList;
class CSites;

class IAccess {
  public:
    virtual ~IAccess() = default;

    virtual bool IsLocalAddress(std::string_view address) const = 0;
    // The configuration port or a running service's port on one of the machine's addresses as
    // they are now: a connection there reaches the engine itself.
    virtual bool IsOwnService(std::string_view address, UINT port) const = 0;
    virtual bool IsRequestAllowed(CDalvantoSocket* client, const std::string& host) = 0;
    // Logs the client in as the engine's user when the password is the user's; a failure goes to the
    // audit file and, with `logFailure`, to the service's log.
    virtual bool AuthenticateClient(CDalvantoSocket* client, CDalvantoSocket* server, const std::string& user,
                                    const std::string& password, bool logFailure) = 0;
    // The engine-wide IP masks; null while there are none.
    virtual CIPMaskList* IPMasks() const = 0;

    // Site rules: whether the client list lets this client past banned sites, the site lists
    // (null until there are some), the URLs always revalidated (null likewise).
    virtual bool HasBannedBypass(IProxiedClient& client) const = 0;
    // The user logged in at the client machine of that address (or key); empty when none.
    virtual std::string UserAtClient(const std::string& client) const {
        (void)client;
        return {};
    }
    virtual CSites* Sites() const = 0;
    virtual CFilters* AlwaysCheckFilters() const = 0;
    // The content rules: the ad database, the rules of single sites and the word lists (by their
    // kind); null while there are none.
    virtual CAdSites* AdSites() const { return nullptr; }
    virtual CFilterSiteRules* FilterSiteRules() const { return nullptr; }
    virtual const CWordList* WordList(size_t kind) const {
        (void)kind;
        return nullptr;
    }

    // Through the DNS cache: the host's address (empty when it does not resolve) and whether the
    // host's site marks ban it for the user; false without a DNS cache.
    virtual bool ResolveHost(const std::string& host, const std::string& user, std::string& address,
                             bool& banned) = 0;
    // The address a connection reached for the host.
    virtual void RememberHostAddress(const std::string& host, const std::string& address) = 0;
};
