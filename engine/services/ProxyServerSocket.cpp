#include "engine/services/ProxyServerSocket.h"

#include "engine/rules/MachineIdentity.h"
#include "engine/services/ProxyClientSocket.h"
#include "engine/services/ProxyConnection.h"
#include "engine/services/ProxyService.h"
#include "engine/services/TrafficTotals.h"
#include "platform/Format.h"
#include "shared/LogEvent.h"
#include "shared/ProxyStrings.h"
#include "shared/SocketErrors.h"
#include "shared/SocketHooks.h"

IMPLEMENT_DYNAMIC(CProxyServerSocket, CProxySocket)

namespace {
constexpr int32_t kServerErrorCode = 6;
constexpr int kNoMoreRetries = 2147483632;

bool IsRetryable(int error) {
    return error == WSAENETUNREACH || error == WSAETIMEDOUT || error == WSAECONNREFUSED ||
           error == WSAEHOSTUNREACH;
}
}  // namespace

bool CProxyServerSocket::NeedsDial() const {
    return m_service && m_service->Proxy().m_usesInternetLink && !m_service->Context().IsConnected();
}

BOOL CProxyServerSocket::Connect(const char* host, UINT port) {
    if (!IsSocketAlive(this)) return FALSE;
    std::string target = host ? host : "";
    if (NeedsDial()) {
        // The dial runs elsewhere; this thread serves its other sockets meanwhile.
        CSocketRef<CProxyServerSocket> self(this);
        LinkAnswer answer = m_service->Context().RequestConnection([self, target, port](bool up) {
            if (CProxyServerSocket* socket = self.Get()) socket->OnLinkAnswer(up, target, port);
        });
        if (answer == LinkAnswer::refused) {
            m_connectRetries = kNoMoreRetries;
            WSASetLastError(WSAENOTCONN);
            return FALSE;
        }
        if (answer == LinkAnswer::pending) {
            m_serverHost = target;
            m_serverPort = port;
            m_connectStarted = true;
            m_connectDone = m_connected = false;
            return TRUE;
        }
    }
    return StartConnect(target, port);
}

bool CProxyServerSocket::AcceptFrom(CASocket& listener) {
    if (!listener.Accept(*this)) return false;
    GetPeerName(m_serverHost, m_serverPort);
    m_connectStarted = m_connectDone = m_connected = true;
    if (m_connection) m_connection->m_serverConnected = 1;
    FlushOutgoing();
    return true;
}

void CProxyServerSocket::OnLinkAnswer(bool up, const std::string& target, UINT port) {
    if (up && StartConnect(target, port)) return;
    int error = up ? WSAGetLastError() : WSAENOTCONN;
    if (!up) m_connectRetries = kNoMoreRetries;
    // The caller was told the connect had started: its end comes as a connect's end does.
    OnConnect(error != 0 ? error : WSAENOTCONN);
}

BOOL CProxyServerSocket::StartConnect(const std::string& target, UINT port) {
    // The address checked is the one connected to: a second lookup could answer otherwise.
    std::string address = ResolveSocketHost(target);
    m_destinationRefused = !address.empty() && !MayReach(address, port);
    if (m_destinationRefused) {
        WSASetLastError(WSAEACCES);
        return FALSE;
    }
    m_serverHost = target;
    m_serverPort = port;
    m_connectStarted = true;
    m_connectDone = m_connected = false;
    if (!Socket(IsDatagram() ? SOCK_DGRAM : SOCK_STREAM, FD_ALL_EVENTS)) return FALSE;
    // An empty address fails as an unknown host does.
    if (CDalvantoSocket::Connect(address.c_str(), port)) {
        OnConnect(0);
        return TRUE;
    }
    if (WSAGetLastError() == WSAEWOULDBLOCK) return TRUE;
    if (m_connection) m_connection->SetEndDeadline();
    return FALSE;
}

bool CProxyServerSocket::MayReach(const std::string& address, UINT port) {
    IServiceContext& app = m_service->Context();
    CProxyClientSocket* client = m_connection ? m_connection->GetClientSocket() : nullptr;
    std::string clientAddress = client ? client->GetClientAddress() : std::string();
    if (app.IsLocalAddress(clientAddress)) return true;
    if (!CMachineIdentity::StaysOnMachine(address) && !app.IsOwnService(address, port)) return true;
    if (m_service && m_connection) {
        std::string text = Format("%s:%d", address.c_str(), static_cast<int>(port));
        m_service->LogEvent(clientAddress, m_connection->m_number, kLogBannedAccess, text);
        app.WriteAuditEvent(m_connection->GetUserName(), clientAddress, m_connection->m_number,
                            kLogBannedAccess, text);
    }
    return false;
}

void CProxyServerSocket::OnConnect(int error) {
    m_connectDone = true;
    LogServerConnect(error);
    if (error != 0) {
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
        if (StartTls(false, TlsSessionToResume()) == CSslSession::kSetupFailed) Abort(WSAECONNREFUSED);
        return;
    }
    BecomeConnected();
}

void CProxyServerSocket::OnTlsReady(int result) {
    if (result == CSslSession::kDone) BecomeConnected();
}

void CProxyServerSocket::BecomeConnected() {
    m_connected = true;
    if (m_connection) m_connection->m_serverConnected = 1;
    // What waited for the connect goes now; the client side reads on.
    FlushOutgoing();
}

void CProxyServerSocket::LogServerConnect(int error) {
    if (!m_connection || !m_service) return;
    // Only a user's audit or the service's own log takes the line: most connections need none.
    std::string user = m_connection->GetUserName();
    if (user.empty() && !m_service->Proxy().IsEventLogged(kLogServerConnect)) return;
    std::string peer = LoadProxyString(IDS_NOT_AVAILABLE);
    UINT port = m_serverPort;
    if (error == 0) {
        std::string address;
        if (GetPeerName(address, port)) peer = address;
    }
    std::string text =
        Format("%d\t%s\t%d\t%s", error, peer.c_str(), static_cast<int>(port), m_serverHost.c_str());
    m_service->LogEvent(m_connection->m_clientAddress, m_connection->m_number, kLogServerConnect, text);
    m_service->Context().WriteAuditEvent(user, m_connection->m_clientAddress, m_connection->m_number,
                                         kLogServerConnect, text);
}

void CProxyServerSocket::ReportFailure(uint32_t stringId, int32_t code, const std::string& host, UINT port,
                                       int error) {
    std::string format = LoadProxyString(stringId);
    std::string text = host.empty() ? Format(format.c_str(), static_cast<int>(port))
                                    : Format(format.c_str(), host.c_str(), static_cast<int>(port));
    m_service->Context().ReportError(code, error, text);
    if (code != 0) {
        m_connectDone = true;
        Abort(error ? error : WSAENOTCONN);
    }
}

void CProxyServerSocket::OnSendFailed(int error) {
    ReportFailure(IDS_UNABLE_TO_SEND_SERVER, kServerErrorCode, m_serverHost, m_serverPort, error);
}

void CProxyServerSocket::SendAhead(const std::string& data) {
    if (!data.empty()) Send(data.data(), static_cast<int>(data.size()));
}

int CProxyServerSocket::Send(const void* data, int length, int flags) {
    if (!IsSocketAlive(this)) return -1;
    if (m_service && m_service->Proxy().m_usesInternetLink) m_service->Context().TouchDialer();
    return SendBooked(data, length, flags);
}

void CProxyServerSocket::OnBytesReceived(int count) {
    if (m_connection) m_connection->AddBytesFromServer(static_cast<uint32_t>(count));
    m_service->Context().Traffic().CountBytesOut(static_cast<uint32_t>(count), false, false, true);
}

void CProxyServerSocket::BookSent(int count) {
    if (m_connection) m_connection->AddBytesToServer(static_cast<uint32_t>(count));
    m_service->Context().Traffic().CountBytesIn(static_cast<uint32_t>(count), false, false, true);
}
