/*
 * Runs the server-facing side of a proxied connection: it reaches the target, holds what the
 * client side sends meanwhile, and books the traffic. Connect may first wait for a dial and then
 * for a name lookup. Either answer comes back through a guarded callback or message to
 * StartConnect, which checks the resolved address and opens the socket. OnConnect receives the
 * outcome and redials, reports the failure, starts TLS or calls BecomeConnected, which sends the
 * held units in order. The flags for started, done and connected, with the pending dial and
 * lookup, tell late answers from awaited ones.
 */
#include "engine/services/ProxyServerSocket.h"

#include <atomic>
#include <utility>

#include "engine/rules/MachineIdentity.h"
#include "engine/services/ProxyClientSocket.h"
#include "engine/services/ProxyConnection.h"
#include "engine/services/ProxyConnectionThread.h"
#include "engine/services/ProxyService.h"
#include "engine/services/TrafficTotals.h"
#include "platform/Format.h"
#include "platform/Time.h"
#include "shared/records/LogEvent.h"
#include "shared/records/ProxyStrings.h"
#include "shared/socketcore/SocketErrors.h"
#include "shared/socketcore/SocketHooks.h"
#include "shared/socketcore/SocketHostNames.h"

IMPLEMENT_DYNAMIC(CProxyServerSocket, CProxySocket)

namespace {
constexpr int32_t kServerErrorCode = 6;
// Parked in m_connectRetries so that the retry test in OnConnect fails and no further dial is
// asked for.
constexpr int kNoMoreRetries = 2147483632;

// At most a line a minute: a client that keeps asking cannot fill the engine's output.
void ReportOwnAddressRefused(const ServiceContext& app, const std::string& client,
                             const std::string& target) {
    // 0 stands for never, so a tick is kept with its low bit set.
    static std::atomic<DWORD> lastTick{0};
    DWORD last = lastTick.load();
    // The exchange lets one thread through when several refuse at the same moment; the losers
    // return without a line. With a line written at tick 120000, kept as 120001, a refusal at
    // 150000 is 29999 ms later and stays silent, while one at 180001 is reported.
    if ((last != 0 && TicksSince(last) < 60000) ||
        !lastTick.compare_exchange_strong(last, GetTickCount() | 1))
        return;
    app.log.ReportError(0, 0,
                        Format("Refused %s a connection to %s: this machine's own addresses and services are "
                               "not reachable from the LAN.",
                               client.c_str(), target.c_str()));
}

// These errors also occur when the link has dropped under a connect, so OnConnect redials for
// them, but only while NeedsDial holds.
bool IsRetryable(int error) {
    return error == WSAENETUNREACH || error == WSAETIMEDOUT || error == WSAECONNREFUSED ||
           error == WSAEHOSTUNREACH;
}
}  // namespace

bool CProxyServerSocket::NeedsDial() const {
    return m_service && m_service->Proxy().m_usesInternetLink && !m_service->Context().link.IsConnected();
}

// TRUE means the connect has started or is already done, and its outcome arrives in OnConnect.
// After a refused dial it is FALSE with WSAENOTCONN set, and OnConnect is not called. Any link
// answer other than refused or pending goes straight on to StartConnect.
BOOL CProxyServerSocket::Connect(const char* host, UINT port) {
    if (!IsSocketAlive(this)) return FALSE;
    std::string target = host ? host : "";
    if (NeedsDial()) {
        // The dial runs elsewhere; this thread serves its other sockets meanwhile.
        CSocketRef<CProxyServerSocket> self(this);
        // The answer can come after this socket is gone, so the callback holds a reference that
        // then yields null. It asks again after OnLinkAnswer, because a failed connect can end the
        // socket in there.
        LinkAnswer answer = m_service->Context().link.RequestConnection([self](bool up) {
            if (CProxyServerSocket* socket = self.Get()) {
                socket->OnLinkAnswer(up);
                if (self.Get()) socket->LookAtConnection();
            }
        });
        if (answer == LinkAnswer::refused) {
            m_connectRetries = kNoMoreRetries;
            WSASetLastError(WSAENOTCONN);
            return FALSE;
        }
        if (answer == LinkAnswer::pending) {
            MarkStarted(target, port);
            m_dialPending = true;
            return TRUE;
        }
    }
    return StartConnect(target, port);
}

// Here the server side calls in. The peer becomes the server host and port, and the flags are set
// directly without passing through OnConnect, so no connect event is logged and no TLS is started.
bool CProxyServerSocket::AcceptFrom(CASocket& listener) {
    if (!listener.Accept(*this)) return false;
    GetPeerName(m_serverHost, m_serverPort);
    m_connectStarted = m_connectDone = m_connected = true;
    if (m_connection) m_connection->m_serverConnected = 1;
    FlushOutgoing();
    return true;
}

void CProxyServerSocket::MarkStarted(const std::string& target, UINT port) {
    m_serverHost = target;
    m_serverPort = port;
    m_connectStarted = true;
    // Cleared again for a redial, where the failed attempt had already set m_connectDone.
    m_connectDone = m_connected = false;
}

void CProxyServerSocket::OnLinkAnswer(bool up) {
    // An answer that nobody waits for any more, because the connect has ended or was answered
    // before, changes nothing.
    if (!m_dialPending || !IsConnectUnderWay()) return;
    m_dialPending = false;
    if (!up) {
        m_connectRetries = kNoMoreRetries;
        FailStarted(WSAENOTCONN);
        return;
    }
    if (!StartConnect(m_serverHost, m_serverPort)) FailStarted(WSAGetLastError());
}

void CProxyServerSocket::FailStarted(int error) {
    // The caller was told the connect had started: its end comes as a connect's end does.
    OnConnect(error != 0 ? error : WSAENOTCONN);
}

// Can run twice for one connect: the first pass hands the name to a resolver and returns TRUE, and
// OnNameResolved calls it again with the same target. Without a worker to post to, or when
// ResolveAhead declines, the name is resolved on this thread.
BOOL CProxyServerSocket::StartConnect(const std::string& target, UINT port) {
    // A name not resolved lately is looked up on a resolver thread: the loop serves its other
    // connections meanwhile, and the answer comes back as a message to this connection.
    if (CSocketHostNames::IsName(target)) {
        std::function<void()> poster = NameResolvedPoster();
        CProxyClientSocket* client = m_connection ? m_connection->GetClientSocket() : nullptr;
        std::string owner = client ? client->GetClientAddress() : std::string();
        if (poster && CSocketHostNames::ResolveAhead(target, std::move(poster), owner)) {
            MarkStarted(target, port);
            m_resolving = true;
            return TRUE;
        }
    }
    // The address checked is the one connected to: a second lookup could answer otherwise.
    std::string address = ResolveSocketHost(target);
    // A failed lookup gives an empty address, which does not count as refused; it goes on and
    // fails in ConnectResolved. The flag tells a refusal by MayReach from other failures.
    m_destinationRefused = !address.empty() && !MayReach(address, port);
    if (m_destinationRefused) {
        WSASetLastError(WSAEACCES);
        return FALSE;
    }
    MarkStarted(target, port);
    return ConnectResolved(address);
}

std::function<void()> CProxyServerSocket::NameResolvedPoster() const {
    CProxyConnectionThread* worker = m_connection ? m_connection->GetThread() : nullptr;
    if (!worker) return nullptr;
    // The message carries the connection's identity, so an answer that comes after the connection
    // has ended is dropped.
    return worker->PosterOf(CProxyConnectionThread::WM_SERVER_NAME_RESOLVED,
                            static_cast<LPARAM>(m_connection->GetId()));
}

void CProxyServerSocket::OnNameResolved() {
    if (!m_resolving || !IsConnectUnderWay()) return;
    // Cleared before StartConnect, which may set it again for another lookup; clearing it
    // afterwards would make that answer be ignored.
    m_resolving = false;
    if (!StartConnect(m_serverHost, m_serverPort)) FailStarted(WSAGetLastError());
}

// A connect that completes at once is reported through OnConnect here. WSAEWOULDBLOCK means it is
// still running, and OnConnect is called when it ends.
BOOL CProxyServerSocket::ConnectResolved(const std::string& address) {
    if (!OpenSocket()) return FALSE;
    // An empty address fails as an unknown host does.
    if (CDalvantoSocket::Connect(address.c_str(), m_serverPort)) {
        OnConnect(0);
        return TRUE;
    }
    if (WSAGetLastError() == WSAEWOULDBLOCK) return TRUE;
    // Ends what this side serves as an abort would.
    OnAborted();
    return FALSE;
}

// Clients that count as local may reach everything. For others the address must not stay on this
// machine, be link-local or belong to one of the engine's own services. Each refusal goes to the
// service's log and the audit when there is a connection; only the engine's report is limited to
// one a minute.
bool CProxyServerSocket::MayReach(const std::string& address, UINT port) {
    const ServiceContext& app = m_service->Context();
    CProxyClientSocket* client = m_connection ? m_connection->GetClientSocket() : nullptr;
    std::string clientAddress = client ? client->GetClientAddress() : std::string();
    if (app.access.IsLocalAddress(clientAddress)) return true;
    if (!CMachineIdentity::StaysOnMachine(address) && !CMachineIdentity::IsLinkLocal(address) &&
        !app.access.IsOwnService(address, port))
        return true;
    std::string text = Format("%s:%d", address.c_str(), static_cast<int>(port));
    ReportOwnAddressRefused(app, clientAddress, text);
    if (m_service && m_connection) {
        m_service->LogEvent(clientAddress, m_connection->m_number, kLogBannedAccess, text);
        app.log.WriteAuditEvent(m_connection->GetUserName(), clientAddress, m_connection->m_number,
                                kLogBannedAccess, text);
    }
    return false;
}

void CProxyServerSocket::OnConnect(int error) {
    m_connectDone = true;
    LogServerConnect(error);
    if (error != 0) {
        // The link went down during the attempt. Connect asks for a new dial, and TRUE means that
        // a later OnConnect brings the result. If it fails at once, its error replaces the first
        // one in the report.
        if (m_connectRetries < kMaxConnectRetries && NeedsDial() && IsRetryable(error)) {
            ++m_connectRetries;
            std::string host = m_serverHost;
            if (Connect(host.c_str(), m_serverPort)) return;
            error = WSAGetLastError();
        }
        ReportFailure(IDS_UNABLE_TO_CONNECT_SERVER, kServerErrorCode, m_serverHost, m_serverPort, error);
        return;
    }
    if (StartsTlsOnConnect()) {
        // The socket counts as connected only once OnTlsReady reports the handshake done, so held
        // data is not sent before that.
        if (StartTls(false, TlsSessionToResume()) == CSslSession::kSetupFailed) Abort(WSAECONNREFUSED);
        return;
    }
    BecomeConnected();
}

void CProxyServerSocket::OnConnectFailedFinally(int error) {
    m_connectRetries = kNoMoreRetries;
    // The qualified call runs this class's handling even if a derived class overrides OnConnect.
    CProxyServerSocket::OnConnect(error);
}

void CProxyServerSocket::OnTlsReady(int result) {
    if (result == CSslSession::kDone) BecomeConnected();
}

void CProxyServerSocket::BecomeConnected() {
    m_connected = true;
    if (m_connection) m_connection->m_serverConnected = 1;
    // What waited for the connect goes now, in order; the client side reads on.
    std::list<std::string> held = std::exchange(m_held, {});
    m_heldBytes = 0;
    for (const std::string& unit : held) {
        // Sending a unit can close the socket; the remaining units are then discarded.
        if (!IsOpen()) return;
        SendHeld(unit);
    }
    FlushOutgoing();
}

// A separate call starts a new unit, others extend the last one. Over a limit the oldest units go
// first, but the newest always stays, and limit 0 means none. With a limit of 100, units of 60 and
// 30 and a new one of 50 make 140; the 60 is dropped and 80 remain. A single unit of 150 is kept
// whole.
void CProxyServerSocket::Hold(const char* data, int length, bool separate, size_t limit) {
    if (length <= 0) return;
    if (separate || m_held.empty()) m_held.emplace_back();
    m_held.back().append(data, static_cast<size_t>(length));
    m_heldBytes += static_cast<size_t>(length);
    while (limit > 0 && m_heldBytes > limit && m_held.size() > 1) {
        m_heldBytes -= m_held.front().size();
        m_held.pop_front();
    }
}

std::string CProxyServerSocket::TakeHeld() {
    std::string bytes;
    for (const std::string& unit : m_held)
        bytes += unit;
    DropHeld();
    return bytes;
}

void CProxyServerSocket::DropHeld() {
    m_held.clear();
    m_heldBytes = 0;
}

void CProxyServerSocket::LogServerConnect(int error) {
    if (!m_connection || !m_service) return;
    // Only a user's audit or the service's own log takes the line: most connections need none.
    std::string user = m_connection->GetUserName();
    // A connection without a user name is written only if the service logs this event.
    if (user.empty() && !m_service->Proxy().IsEventLogged(kLogServerConnect)) return;
    std::string peer = LoadProxyString(IDS_NOT_AVAILABLE);
    UINT port = m_serverPort;
    if (error == 0) {
        std::string address;
        if (GetPeerName(address, port)) peer = address;
    }
    std::string text =
        Format("%d\t%s\t%d\t%s", error, peer.c_str(), static_cast<int>(port), LoggedHost().c_str());
    m_service->LogEvent(m_connection->m_clientAddress, m_connection->m_number, kLogServerConnect, text);
    m_service->Context().log.WriteAuditEvent(user, m_connection->m_clientAddress, m_connection->m_number,
                                             kLogServerConnect, text);
}

// The text takes host and port, or the port alone when the host is empty, so the string must have
// matching placeholders. Code 0 only reports; any other code also aborts the socket.
void CProxyServerSocket::ReportFailure(uint32_t stringId, int32_t code, const std::string& host, UINT port,
                                       int error) {
    std::string format = LoadProxyString(stringId);
    std::string text = host.empty() ? Format(format.c_str(), static_cast<int>(port))
                                    : Format(format.c_str(), host.c_str(), static_cast<int>(port));
    m_service->Context().log.ReportError(code, error, text);
    if (code != 0) {
        m_connectDone = true;
        Abort(error ? error : WSAENOTCONN);
    }
}

void CProxyServerSocket::OnSendFailed(int error) {
    ReportFailure(IDS_UNABLE_TO_SEND_SERVER, kServerErrorCode, m_serverHost, m_serverPort, error);
}

int CProxyServerSocket::Send(const void* data, int length, int flags) {
    if (!IsSocketAlive(this)) return -1;
    if (IsConnectUnderWay()) {
        // Reported as fully sent although it only waits, so the caller carries on; BecomeConnected
        // sends it later.
        Hold(static_cast<const char*>(data), length, false);
        return length;
    }
    if (m_service && m_service->Proxy().m_usesInternetLink) m_service->Context().link.TouchDialer();
    return SendBooked(data, length, flags);
}

void CProxyServerSocket::OnBytesReceived(int count) {
    BookFromServer(*m_service, m_connection, count);
}

void CProxyServerSocket::BookSent(int count) {
    BookToServer(*m_service, m_connection, count);
}

// The connection may be null: the service's traffic totals are then still counted.
void CProxyServerSocket::BookFromServer(CProxyService& service, CProxyConnection* connection, int count) {
    if (connection) connection->AddBytesFromServer(static_cast<uint32_t>(count));
    service.Context().accounting.Traffic().CountBytesOut(static_cast<uint32_t>(count), false, false, true);
}

void CProxyServerSocket::BookToServer(CProxyService& service, CProxyConnection* connection, int count) {
    if (connection) connection->AddBytesToServer(static_cast<uint32_t>(count));
    service.Context().accounting.Traffic().CountBytesIn(static_cast<uint32_t>(count), false, false, true);
}
