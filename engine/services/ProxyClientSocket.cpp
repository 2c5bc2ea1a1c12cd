/*
 * Admits an accepted client and speaks for its connection to the client list and the log. A
 * service's connect handler calls Admit, which runs CheckAccess, and then OpenRecord to fill and
 * announce the connection's record. From then on bytes in either direction are booked on the
 * connection, and a name lookup can hold its request. The service and connection pointers may be
 * null, so the getters test them and fall back to an empty or neutral answer.
 */
#include "engine/services/ProxyClientSocket.h"

#include "engine/rules/IPMaskList.h"
#include "engine/services/ProxyConnection.h"
#include "engine/services/ProxyConnectionThread.h"
#include "engine/services/ProxyService.h"
#include "shared/records/LogEvent.h"
#include "shared/socketcore/SocketErrors.h"
#include "shared/socketcore/SocketHostNames.h"

IMPLEMENT_DYNAMIC(CProxyClientSocket, CProxySocket)

CProxyClientSocket::CProxyClientSocket(CProxyService* service, CProxyConnection* connection)
    : CProxySocket(service, connection) {
    ClientSocketList().Add(this, &m_livePosition);
}

// The list was given this object's address, so it must be taken out before the memory goes.
// Accounting is told first, and only while there is a service.
CProxyClientSocket::~CProxyClientSocket() {
    if (m_service) m_service->Context().accounting.ReleaseClient(this);
    ClientSocketList().Remove(this, &m_livePosition);
}

void CProxyClientSocket::OnConnect(int error) {
    if (error != 0) {
        Abort(error);
        return;
    }
    if (!CheckAccess(FALSE)) Abort(WSAECONNREFUSED);
}

bool CProxyClientSocket::Admit(int error, BOOL login) {
    if (error != 0) {
        Abort(error);
        return false;
    }
    if (!m_service || !m_connection) return false;
    if (!CheckAccess(login)) {
        Abort(WSAECONNREFUSED);
        return false;
    }
    return true;
}

// Call it only after Admit returned true, as the connection is used without a test. The fields are
// filled first because OnConnectionOpened logs and announces from them.
void CProxyClientSocket::OpenRecord(std::string scheme, std::string method, std::string host) {
    CHttpHeader& record = m_connection->GetHeader();
    record.m_scheme = std::move(scheme);
    record.m_method = std::move(method);
    record.m_host = {1, std::move(host)};
    record.m_builtFromText = 1;
    record.m_cacheValues[2] = 1;
    record.m_clientAddress = GetPeerAddress();
    m_connection->OnConnectionOpened();
}

// The checks run from general to particular: engine access, IP masks, forced login, then the
// service's user selection. Without a service or connection nothing can be judged and the answer
// is TRUE, so Admit tests both itself first.
BOOL CProxyClientSocket::CheckAccess(BOOL login) {
    if (!m_service || !m_connection) return TRUE;
    const ServiceContext& app = m_service->Context();
    if (!app.access.IsRequestAllowed(this, std::string())) return FALSE;
    CProxy& proxy = m_service->Proxy();
    std::string address = PeerAddressText();
    // A service's own masks, when switched on, replace the engine's rather than add to them; the
    // engine's apply when the service has none.
    auto* own = static_cast<CIPMaskList*>(proxy.m_ownIpMasksOn ? proxy.m_ipMasks.get() : nullptr);
    CIPMaskList* masks = own ? own : app.access.IPMasks();
    if (masks && !masks->IsAllowed(address)) {
        m_service->LogEvent(address, m_connection->m_number, kLogBannedAccess, "IP masks");
        return FALSE;
    }
    // Stands before the user name is read, because the client list can set the connection's user
    // through SetClientUser.
    app.accounting.AddClientConnection(this, GetPeer());
    if (login && app.settings.GetServiceSettings().forceLogin && m_connection->GetUserName().empty())
        return FALSE;
    m_connection->m_clientAddress = address;
    std::string user = m_connection->GetUserName();
    if (!proxy.m_users.AppliesToUser(user, false)) {
        app.log.WriteAuditEvent(user, address, m_connection->m_number, kLogBannedAccess, user);
        m_service->LogEvent(address, m_connection->m_number, kLogBannedAccess, user);
        return FALSE;
    }
    return TRUE;
}

int CProxyClientSocket::Send(const void* data, int length, int flags) {
    // A dead socket claims the full length as sent, so the caller sees neither an error nor a
    // remainder to retry.
    return IsSocketAlive(this) ? SendBooked(data, length, flags) : length;
}

void CProxyClientSocket::OnBytesReceived(int count) {
    if (m_connection) m_connection->AddBytesFromClient(static_cast<uint32_t>(count));
}

void CProxyClientSocket::BookSent(int count) {
    if (m_connection) m_connection->AddBytesToClient(static_cast<uint32_t>(count));
}

void CProxyClientSocket::LogError(uint32_t stringId) {
    if (m_service && m_connection)
        m_service->LogEventResource(m_connection->m_clientAddress, m_connection->m_number, kLogServiceError,
                                    stringId);
}

void CProxyClientSocket::LogText(std::string text) {
    if (!m_service || !m_connection || !m_service->Proxy().IsEventLogged(kLogServiceError)) return;
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    m_service->LogEvent(m_connection->m_clientAddress, m_connection->m_number, kLogServiceError, text);
}

std::string CProxyClientSocket::GetClientAddress() {
    if (m_connection && !m_connection->m_clientAddress.empty()) return m_connection->m_clientAddress;
    return PeerAddressText();
}

std::string CProxyClientSocket::GetUserName() {
    return m_connection ? m_connection->GetUserName() : std::string();
}

void CProxyClientSocket::SetClientUser(const std::string& name, const std::string& text, bool assumed) {
    if (m_connection) m_connection->SetUserName(name);
}

uint32_t CProxyClientSocket::GetConnectionNumber() {
    return m_connection ? m_connection->m_number : 0;
}

std::string CProxyClientSocket::GetServiceName() {
    return m_service ? m_service->Proxy().m_name : std::string();
}

bool CProxyClientSocket::UsesSiteRules() {
    return m_service && m_service->Proxy().m_siteRules;
}

bool CProxyClientSocket::IsEventLogged(uint32_t event) {
    return m_service && m_service->Proxy().IsEventLogged(static_cast<int32_t>(event));
}

void CProxyClientSocket::LogEvent(const std::string& client, uint32_t number, uint32_t event,
                                  const std::string& text) {
    if (m_service) m_service->LogEvent(client, number, static_cast<int32_t>(event), text);
}

bool CProxyClientSocket::HoldForName(const std::string& host) {
    if (!m_connection || !CSocketHostNames::IsName(host) ||
        !CSocketHostNames::ResolveAhead(host, NameResolvedPoster(), PeerAddressText()))
        return false;
    m_connection->m_requestHeld = true;
    return true;
}

bool CProxyClientSocket::ReleaseNameHold() {
    if (!m_connection || !m_connection->m_requestHeld) return false;
    m_connection->m_requestHeld = false;
    return true;
}

std::function<void()> CProxyClientSocket::NameResolvedPoster() const {
    CProxyConnectionThread* worker = m_connection ? m_connection->GetThread() : nullptr;
    // Without a worker there is no loop to post to, so the caller gets a function that does
    // nothing rather than an empty one, which would throw when called.
    if (!worker) return [] {};
    // The connection's identity goes along, not a pointer: the worker drops the notice if that
    // connection has gone by then.
    return worker->PosterOf(CProxyConnectionThread::WM_NAME_RESOLVED,
                            static_cast<LPARAM>(m_connection->GetId()));
}

BOOL CProxyClientSocket::WantsMoreDataUnless(bool serverPending) {
    if (!serverPending) return CProxySocket::WantsMoreData();
    StallReading();
    return FALSE;
}
