/*
 * Passes log entries to the log manager and live request notices to the configuration server,
 * dropping them when the receiver is missing or not wanted. Audit entries are filtered by user and
 * event, while service log entries go through unfiltered. The three active-connection methods
 * share the m_requestsWatched flag, tested first so that an unwatched request costs one atomic
 * read.
 */
#include "engine/core/EngineRequestLog.h"

#include "engine/core/ConfigListenSocket.h"
#include "engine/core/ConfigServerSlot.h"
#include "engine/core/LogManager.h"
#include "engine/rules/Users.h"
#include "shared/records/ProxiedClient.h"
#include "shared/records/UsersAndGroups.h"

void CEngineRequestLog::ReportError(int32_t code, int32_t detail, const std::string& text) {
    m_parts.report(code, detail, text);
}

// Without a user database nothing is audited, for whatever user or event.
bool CEngineRequestLog::IsAuditEnabled(std::string_view user, uint32_t event) const {
    return m_parts.users && m_parts.users->IsAuditEnabled(user, event);
}

void CEngineRequestLog::WriteAuditEvent(const std::string& user, const std::string& client, uint32_t number,
                                        uint32_t event, const std::string& text) {
    // An entry needs a log manager, a known user and that user's audit switch for the event. A
    // request with no user name therefore leaves no audit entry.
    if (m_parts.logs && !user.empty() && IsAuditEnabled(user, event))
        m_parts.logs->WriteAudit(user, client, number, event, text);
}

void CEngineRequestLog::WriteServiceLog(const std::string& service, const std::string& client,
                                        uint32_t number, uint32_t event, const std::string& text) {
    if (m_parts.logs) m_parts.logs->WriteLog(service, client, number, event, text);
}

// Feeds two logs that decide independently: the user's audit file by the user's settings, then the
// client's own log by IsEventLogged. An event the user's audit leaves out can still reach the
// client's log, and the other way round.
void CEngineRequestLog::AuditConnectionEvent(IProxiedClient& client, uint32_t event,
                                             const std::string& text) {
    WriteAuditEvent(client.GetUserName(), client.GetClientAddress(), client.GetConnectionNumber(), event,
                    text);
    if (client.IsEventLogged(event))
        client.LogEvent(client.GetClientAddress(), client.GetConnectionNumber(), event, text);
}

void CEngineRequestLog::DeleteUserLogs(const CUsersAndGroups& selection) {
    if (m_parts.logs)
        m_parts.logs->DeleteUserLogs(
            [&](const std::string& user) { return selection.AppliesToUser(user, false); });
}

void CEngineRequestLog::DeleteServerLogs() {
    if (m_parts.logs) m_parts.logs->DeleteServerLogs();
}

void CEngineRequestLog::AnnounceActiveConnection(uint32_t connectionId, CHttpHeader& record,
                                                 const std::string& clientPeer,
                                                 const std::string& serverPeer) {
    if (!RequestsWatched()) return;
    // The server is reached through the slot's With, which hands it to the function, so no pointer
    // to it is held here between calls.
    m_parts.configServer.With([&](CConfigListenSocket& server) {
        server.AnnounceRequest(connectionId, record, clientPeer, serverPeer);
    });
}

void CEngineRequestLog::UpdateActiveConnection(uint32_t connectionId, CHttpHeader& record) {
    if (!RequestsWatched()) return;
    m_parts.configServer.With(
        [&](CConfigListenSocket& server) { server.NotifyActiveConnection(connectionId, record); });
}

void CEngineRequestLog::RemoveActiveConnection(uint32_t connectionId) {
    if (!RequestsWatched()) return;
    m_parts.configServer.With(
        [&](CConfigListenSocket& server) { server.RemoveActiveConnection(connectionId); });
}
