// Whether a proxied connection may reach a host: the banned-site rules for the connection's user
// apply unless its service turns them off or its client machine holds a banned-site bypass.
// Refusals, and bans that a bypass let through, go to the service's log.
#pragma once

#include <functional>
#include <string>

class CClientConnectionList;
class CDalvantoSocket;

using BannedTest = std::function<bool(const std::string& host, const std::string& user)>;

// `client` is the connection's client socket (an IProxiedClient); a missing or dead one is refused.
bool IsRequestAllowed(CDalvantoSocket* client, const std::string& host, CClientConnectionList* clients,
                      const BannedTest& isBanned);
