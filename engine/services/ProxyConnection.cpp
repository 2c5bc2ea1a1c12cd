/*
 * Ties one client socket to one server socket and keeps the counts, ticks and record that belong
 * to the pair. Bytes reported by the sockets go through Stamp into the counters and through Keep
 * into a store that BookKept hands to accounting. The worker asks for the idle, booking and TLS
 * deadlines and for IsFinished, then decides when to close. Closing detaches both sockets and
 * leaves their deletion until the running handler has returned. Only the user name is guarded by a
 * lock, since another thread may set it.
 */
#include "engine/services/ProxyConnection.h"

#include "engine/services/ProxyClientSocket.h"
#include "engine/services/ProxyConnectionThread.h"
#include "engine/services/ProxyServerSocket.h"
#include "engine/services/ProxyService.h"
#include "platform/Format.h"
#include "platform/MessageLoop.h"
#include "platform/Time.h"
#include "shared/records/ArchiveExchange.h"
#include "shared/records/LogEvent.h"
#include "shared/records/LogFile.h"

IMPLEMENT_SERIAL(CProxyConnection, CDVObject, 1)

namespace {
// What a request event names: a service's label and its host ("TCP Mapping host:port"), or a URL's
// scheme and host ("http://host"), whose host the reports take as the request's site.
std::string RequestedAddress(const CHttpHeader& header) {
    const std::string& scheme = header.m_scheme;
    if (scheme.empty() || scheme.ends_with("://")) return scheme + header.m_host.value;
    return scheme + " " + header.m_host.value;
}
}  // namespace

// A worker's service wins over the one passed in. The number and the record's identity are set
// before the sockets are made, since the service is handed this connection while making them.
CProxyConnection::CProxyConnection(CProxyConnectionThread* thread, CProxyService* service)
    : m_service(thread ? thread->GetService() : service), m_thread(thread) {
    if (m_service) m_number = m_service->Context().accounting.NextConnectionNumber();
    DWORD now = GetTickCount();
    m_lastBooking = m_startTick = m_lastSendToServer = m_lastReceiveFromServer = m_lastSendToClient =
        m_lastReceiveFromClient = now;
    m_header.m_connectionId = GetId();
    if (m_service) {
        m_client = m_service->CreateClientSocket(*this);
        m_server = m_service->CreateServerSocket(*this);
    }
}

// The user's last bytes are booked and the traffic line is written while both sockets still exist;
// the sockets go last.
CProxyConnection::~CProxyConnection() {
    BookKept();
    LogConnection();
    if (m_announced) m_service->Context().log.RemoveActiveConnection(GetId());
    CloseSockets();
}

void CProxyConnection::Serialize(CArchive& ar) {
    CDVObject::Serialize(ar);
    uint32_t schema = kSchema;
    Exchange(ar, schema);
}

CProxySocket* CProxyConnection::PeerOf(const CProxySocket* socket) const {
    if (socket == m_client.get()) return m_server.get();
    if (socket == m_server.get()) return m_client.get();
    return nullptr;
}

std::string CProxyConnection::GetUserName() const {
    // Most connections have no user: no lock for them.
    if (!m_hasUser.load(std::memory_order_acquire)) return std::string();
    std::lock_guard lock(m_userLock);
    return m_userName;
}

void CProxyConnection::SetUserName(const std::string& name) {
    // Every connection is handed its machine's user, most often none to replace none.
    if (name.empty() && !m_hasUser.load(std::memory_order_acquire)) return;
    std::lock_guard lock(m_userLock);
    m_userName = name;
    // Stored under the lock after the name, so a reader that sees the flag set goes on to take the
    // lock and finds the name.
    m_hasUser.store(!name.empty(), std::memory_order_release);
}

void CProxyConnection::Stamp(uint32_t& counter, DWORD& tick, uint32_t value) {
    counter = value;
    tick = GetTickCount();
}

void CProxyConnection::Keep(size_t direction, uint32_t n) {
    if (!m_hasUser.load(std::memory_order_relaxed)) return;
    // Booking first keeps the 32-bit sum from wrapping: with 4294967000 kept and 1000 more,
    // 4294967000 exceeds 4294966295, so the kept bytes are booked and the store starts again at
    // 1000.
    if (m_unbooked[direction] > UINT32_MAX - n) BookKept();
    m_unbooked[direction] += n;
    m_anyUnbooked = true;
}

void CProxyConnection::BookKept() {
    if (!m_anyUnbooked) return;
    // Up to a second's bytes go to the user of the moment, should the client list change it meanwhile.
    m_service->Context().accounting.AddUserBytes(GetUserName(), m_unbooked);
    m_unbooked = {};
    m_anyUnbooked = false;
}

void CProxyConnection::BookIfDue(DWORD now) {
    // The last booking's tick moves only here, so bytes that arrive after a long pause are due at
    // once: last booking at 5000, bytes at 9000, and 4000 is past the 1000 limit.
    if (m_anyUnbooked && now - m_lastBooking >= kBookEveryMs) {
        BookKept();
        m_lastBooking = now;
    }
}

bool CProxyConnection::GetBookingDeadline(DWORD& deadline) const {
    if (!m_anyUnbooked) return false;
    deadline = m_lastBooking + kBookEveryMs;
    return true;
}

void CProxyConnection::SetBytesToServer(uint32_t n) {
    Stamp(m_bytesToServer, m_lastSendToServer, n);
}

void CProxyConnection::SetBytesFromServer(uint32_t n) {
    Stamp(m_bytesFromServer, m_lastReceiveFromServer, n);
}

void CProxyConnection::SetBytesToClient(uint32_t n) {
    Stamp(m_bytesToClient, m_lastSendToClient, n);
}

void CProxyConnection::SetBytesFromClient(uint32_t n) {
    Stamp(m_bytesFromClient, m_lastReceiveFromClient, n);
}

void CProxyConnection::AddBytesToServer(uint32_t n) {
    SetBytesToServer(m_bytesToServer + n);
    Keep(2, n);
}

void CProxyConnection::AddBytesFromServer(uint32_t n) {
    SetBytesFromServer(m_bytesFromServer + n);
    Keep(3, n);
}

void CProxyConnection::AddBytesToClient(uint32_t n) {
    SetBytesToClient(m_bytesToClient + n);
    Keep(0, n);
}

void CProxyConnection::AddBytesFromClient(uint32_t n) {
    SetBytesFromClient(m_bytesFromClient + n);
    Keep(1, n);
}

int CProxyConnection::SendToServer(const char* data, int length) {
    // The address is noted while the client socket can still tell it; the log lines use it after
    // that.
    if (m_client && m_clientAddress.empty()) m_clientAddress = m_client->GetClientAddress();
    // A connect under way keeps the bytes for its end; a side that is gone is replaced.
    if ((!m_server || (!m_server->IsOpen() && !m_server->IsConnectUnderWay())) && !RenewServerSocket())
        return -1;
    return m_server->Send(data, length);
}

CProxyServerSocket* CProxyConnection::RenewServerSocket() {
    if (!m_service) return nullptr;
    if (m_server) {
        // Cut loose before it is replaced, because the old socket lives on until the handler
        // returns.
        m_server->DetachConnection();
        // The old socket may be what called: it goes once the running handler has returned.
        DeleteAfterHandler(m_server.release());
    }
    m_server = m_service->CreateServerSocket(*this);
    m_serverConnected = 0;
    // The server counts start again with the new socket, so the closing traffic line covers the
    // last one only; bytes already kept for the user stay.
    m_bytesToServer = m_bytesFromServer = 0;
    return m_server.get();
}

int CProxyConnection::SendToClient(const char* data, int length, bool firstData) {
    if (!m_client || !m_client->IsOpen()) return -1;
    if (m_clientAddress.empty()) m_clientAddress = m_client->GetClientAddress();
    // Accounting is told of the first data once per connection, even when the server socket is
    // renewed later.
    if (firstData && !m_clientNoted) {
        m_clientNoted = true;
        m_service->Context().accounting.NoteClientServer(m_client.get(), m_server.get(), true);
    }
    return m_client->Send(data, length);
}

bool CProxyConnection::GetIdleDeadline(DWORD& deadline) const {
    if (!m_service) return false;
    // The connection's own limit counts when above 0; otherwise the service's is used, and only if
    // it is switched on. A negative service limit also means none.
    int32_t limit = m_ownIdleTimeOut;
    if (limit <= 0) {
        if (!m_service->Proxy().m_idleTimeOutOn) return false;
        limit = m_service->Proxy().m_idleTimeOut;
    }
    if (limit < 0) return false;
    // The most recent activity of the four, measured back from now so that the tick's wrap is harmless.
    DWORD now = GetTickCount();
    DWORD quietest = std::min({now - m_lastSendToServer, now - m_lastReceiveFromServer,
                               now - m_lastSendToClient, now - m_lastReceiveFromClient});
    // One tick past the limit, so that a silence of exactly the limit is still allowed. With now
    // 10000, last traffic at 9400 and a limit of 5000, the silence is 600 and the deadline 14401.
    deadline = now - quietest + static_cast<DWORD>(limit) + 1;
    return true;
}

bool CProxyConnection::IsTimedOut(DWORD now) const {
    DWORD deadline;
    return GetIdleDeadline(deadline) && static_cast<int32_t>(now - deadline) >= 0;
}

// With both sides open, the connection is done only when each side has reached its end and each
// has had its sending shut down. With only the client left, the end of its data is enough; with
// only the server left, it is not finished while that socket stays unaborted.
bool CProxyConnection::IsFinished() const {
    if (m_requestHeld) return false;
    CProxyClientSocket* client = m_client.get();
    CProxyServerSocket* server = m_server.get();
    bool clientOpen = client && client->m_hSocket != INVALID_SOCKET && !client->IsAborted();
    // A server socket whose connect was never started counts as no server at all.
    bool serverUsed = server && server->IsConnectStarted();
    bool serverOpen = serverUsed && !server->IsAborted();
    // A side closed by an error has set the end deadline; what is left of the other side waits for it.
    if (!clientOpen) return !serverOpen;
    if (!serverOpen) return client->HasReachedEnd();
    return client->HasReachedEnd() && server->IsSendShutDown() && server->HasReachedEnd() &&
           client->IsSendShutDown();
}

void CProxyConnection::EndLateTlsHandshakes(DWORD now) {
    // One side at a time: ending one may close the other.
    if (m_client) m_client->EndLateTlsHandshake(now);
    if (m_server) m_server->EndLateTlsHandshake(now);
}

bool CProxyConnection::GetTlsDeadline(DWORD& deadline) const {
    bool any = false;
    for (const CProxySocket* socket : {static_cast<const CProxySocket*>(m_client.get()),
                                       static_cast<const CProxySocket*>(m_server.get())}) {
        DWORD due;
        // The signed difference picks the earlier of two ticks even across the wrap of the tick
        // count.
        if (socket && socket->GetTlsDeadline(due) && (!any || static_cast<int32_t>(due - deadline) < 0)) {
            deadline = due;
            any = true;
        }
    }
    return any;
}

void CProxyConnection::SetEndDeadline() {
    DWORD deadline = GetTickCount() + kEndDelayMs;
    // 0 stands for no deadline, so a sum that wraps to exactly 0 is moved on by one millisecond.
    m_endDeadline = deadline ? deadline : 1;
}

void CProxyConnection::CloseSockets() {
    m_closing = 1;
    for (CProxySocket* socket :
         {static_cast<CProxySocket*>(m_client.get()), static_cast<CProxySocket*>(m_server.get())}) {
        if (!socket) continue;
        // Both are cut from the connection and their queues dropped now, since the objects outlive
        // this call.
        socket->DetachConnection();
        socket->ClearSendQueue();
    }
    // One of them may be what called: they go once the running handler has returned.
    DeleteAfterHandler(m_client.release());
    DeleteAfterHandler(m_server.release());
    m_closing = 0;
}

void CProxyConnection::RequestClose() {
    if (m_thread)
        m_thread->PostCloseConnection();
    else
        CloseSockets();
}

void CProxyConnection::LogConnection() {
    std::string user = GetUserName();
    if (!m_service || !TakesLogLine(user, kLogTraffic)) return;
    // The columns are bytes to client, from client, to server and from server, then the
    // connection's age in ticks.
    std::string text = Format("%u\t%u\t%u\t%u\t%u", m_bytesToClient, m_bytesFromClient, m_bytesToServer,
                              m_bytesFromServer, TicksSince(m_startTick));
    m_service->Context().log.WriteAuditEvent(user, m_clientAddress, m_number, kLogTraffic, text);
    m_service->LogEvent(m_clientAddress, m_number, kLogTraffic, text);
}

bool CProxyConnection::TakesLogLine(const std::string& user, int32_t event) const {
    // Only a user's audit or the service's own log takes a line: most connections need none.
    return !user.empty() || m_service->Proxy().IsEventLogged(event);
}

void CProxyConnection::OnConnectionOpened() {
    std::string user = GetUserName();
    m_header.m_userName = user;
    if (m_header.m_clientAddress.empty()) m_header.m_clientAddress = m_clientAddress;
    if (!m_service) return;
    const ServiceContext& context = m_service->Context();
    if (TakesLogLine(user, kLogRequest)) {
        std::string text = CLogFile::LogSafeText(RequestedAddress(m_header));
        context.log.WriteAuditEvent(user, m_clientAddress, m_number, kLogRequest, text);
        m_service->LogEvent(m_clientAddress, m_number, kLogRequest, text);
    }
    // Set even when no program is watching, so that AnnounceAgain can show the request to one that
    // begins later.
    m_announced = true;
    Announce();
}

void CProxyConnection::AnnounceAgain() {
    if (m_announced && m_service) Announce();
}

void CProxyConnection::Announce() {
    IRequestLog& log = m_service->Context().log;
    if (!log.RequestsWatched()) return;
    std::string serverPeer =
        m_server && m_server->m_hSocket != INVALID_SOCKET ? m_server->GetPeerAddress() : "";
    log.AnnounceActiveConnection(GetId(), m_header, m_header.m_clientAddress, serverPeer);
}

void CProxyConnection::OnNameResolved() {
    if (m_client) m_client->OnNameResolved();
}

void CProxyConnection::UpdateActiveConnection() {
    if (m_announced) m_service->Context().log.UpdateActiveConnection(GetId(), m_header);
}
