/*
 * Decides whether a proxied connection may go to a host. The socket has to be alive and yield a
 * proxied connection; after that, the client list is asked for a bypass and the ban test is given
 * the host with the connection's user. Log lines go through the connection itself.
 */
#include "engine/core/AccessDecision.h"

#include "engine/core/ClientConnectionList.h"
#include "shared/records/LogEvent.h"
#include "shared/records/LogFile.h"
#include "shared/records/ProxiedClient.h"
#include "shared/socketcore/DalvantoSocket.h"

bool IsRequestAllowed(CDalvantoSocket* client, const std::string& host, CClientConnectionList* clients,
                      const BannedTest& isBanned) {
    if (!client || !CASocket::IsSocketAlive(client)) return false;
    auto* connection = client->AsProxiedClient();
    if (!connection) return false;
    if (host.empty()) return true;

    bool hasService = connection->HasService();
    bool checking = !hasService || connection->UsesSiteRules();
    bool bypassed = clients && clients->GetBannedBypass(client) != 0;
    if (bypassed) checking = false;
    std::string user = connection->GetUserName();
    auto logBan = [&](uint32_t event) {
        std::string text = CLogFile::LogSafeText(host);
        if (!user.empty()) text += " (" + CLogFile::LogSafeText(user) + ")";
        connection->LogEvent(connection->GetClientAddress(), connection->GetConnectionNumber(), event, text);
    };

    if (checking && isBanned && isBanned(host, user)) {
        if (hasService) logBan(kLogBannedAccess);
        return false;
    }
    // The request is allowed either way here: the ban test runs again just to record that a bypass
    // mattered, and it comes last so it is skipped when nothing would be logged.
    if (bypassed && hasService && connection->IsEventLogged(kLogBypassBannedSite) &&
        connection->UsesSiteRules() && isBanned && isBanned(host, user))
        logBan(kLogBypassBannedSite);
    return true;
}
