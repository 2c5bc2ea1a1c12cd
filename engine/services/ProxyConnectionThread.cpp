#include "engine/services/ProxyConnectionThread.h"

#include <unistd.h>

#include "engine/services/DescriptorReserve.h"
#include "engine/services/ProxyClientSocket.h"
#include "engine/services/ProxyConnection.h"
#include "engine/services/ProxyListenSocket.h"
#include "engine/services/ProxyServerSocket.h"
#include "engine/services/ProxyService.h"
#include "platform/MessageLoop.h"
#include "platform/Time.h"
#include "shared/ProxyStrings.h"
#include "shared/SocketHooks.h"

namespace {
constexpr UINT_PTR kDeadlineTimer = 1;
constexpr UINT_PTR kWaitTimer = 2;
// Datagrams of one sender waiting for its thread; more are dropped, as a full network would.
constexpr size_t kMaxQueuedDatagrams = 1024;

bool IsDue(DWORD now, DWORD deadline) {
    return static_cast<int32_t>(now - deadline) >= 0;
}
}  // namespace

CProxyConnectionThread::CProxyConnectionThread(CProxyListenSocket& listener)
    : m_listener(&listener), m_service(&listener.Service()), m_lastReport(GetTickCount()) {}

CProxyConnectionThread::~CProxyConnectionThread() {
    SOCKET client = m_clientHandle.exchange(INVALID_SOCKET);
    if (client != INVALID_SOCKET) {
        close(client);
        CDescriptorReserve::Instance().Give();
    }
    delete m_connection;
    ReleaseShare();
    if (m_listener) m_listener->RemoveThread(this);
}

bool CProxyConnectionThread::Launch(SOCKET client) {
    m_clientHandle = client;
    if (CreateThread()) return true;
    delete this;
    return false;
}

void CProxyConnectionThread::Reuse(SOCKET client) {
    m_clientHandle = client;
    PostThreadMessage(WM_ATTACH_CLIENT, 0, 0);
}

BOOL CProxyConnectionThread::InitInstance() {
    TakeClient();
    return TRUE;
}

int CProxyConnectionThread::ExitInstance() {
    KillTimer(0, kDeadlineTimer);
    KillTimer(0, kWaitTimer);
    if (m_listener) m_listener->ForgetSender(this);
    delete m_connection;
    m_connection = nullptr;
    ReleaseShare();
    return CWinThread::ExitInstance();
}

CProxyConnection* CProxyConnectionThread::CreateConnection() {
    return new CProxyConnection(this, m_service);
}

CProxyConnection* CProxyConnectionThread::MakeConnection() {
    if (!m_connection) {
        m_connection = CreateConnection();
        m_connectionId.store(m_connection->GetHeader().m_connectionId, std::memory_order_release);
        if (++m_lastCloseSerial == 0) ++m_lastCloseSerial;
        m_closeSerial.store(m_lastCloseSerial, std::memory_order_release);
    }
    return m_connection;
}

void CProxyConnectionThread::TakeClient() {
    SOCKET client = m_clientHandle.exchange(INVALID_SOCKET);
    if (client != INVALID_SOCKET) {
        m_holdsShare = true;
        AttachClient(client);
    }
    CheckConnection();
}

void CProxyConnectionThread::ReleaseShare() {
    if (!m_holdsShare) return;
    m_holdsShare = false;
    CDescriptorReserve::Instance().Give();
}

void CProxyConnectionThread::AttachClient(SOCKET handle) {
    CProxyConnection* connection = MakeConnection();
    CProxyClientSocket* client = connection->GetClientSocket();
    if (client && client->Attach(handle, FD_ALL_EVENTS)) {
        client->OnConnect(0);
    } else {
        m_service->Context().ReportError(4, WSAGetLastError(), LoadProxyString(IDS_UNABLE_TO_ACCEPT));
        if (!client) close(handle);
    }
    if (m_connection) m_connection->m_attaching = 0;
}

BOOL CProxyConnectionThread::PreTranslateMessage(MSG* msg) {
    if (msg->hwnd == 0) return CWinThread::PreTranslateMessage(msg);
    // A socket notice: handled, then the connection is looked at.
    DispatchMessage(msg);
    CheckConnection();
    return TRUE;
}

void CProxyConnectionThread::OnThreadMessage(const MSG& msg) {
    switch (msg.message) {
        case WM_ATTACH_CLIENT:
            KillTimer(0, kWaitTimer);
            TakeClient();
            return;
        case WM_DATAGRAMS:
            OnDatagrams();
            CheckConnection();
            return;
        case WM_CLOSE_CONNECTION:
            // Asked twice (a side's end and the check after it), the late request would end the
            // next client's connection, or park the thread a second time so that two clients are
            // handed to it and one is never served.
            if (static_cast<uint32_t>(msg.lParam) != m_closeSerial.load(std::memory_order_acquire)) return;
            // Asked for one connection by its identity: the thread may serve the next one by now.
            if (msg.wParam != 0 && static_cast<uint32_t>(msg.wParam) != GetConnectionId()) return;
            // No handler waits in a nested loop, so no socket's handler is under way here.
            OnCloseConnection();
            return;
        case WM_TIMER:
            KillTimer(0, msg.wParam);
            if (msg.wParam == kWaitTimer) {
                // No client came: the thread ends, unless one is on its way to it.
                if (!m_listener || m_listener->Unpark(this)) PostQuitMessage(0);
                return;
            }
            m_timerArmed = false;
            CheckConnection();
            return;
        default:
            return;
    }
}

void CProxyConnectionThread::QueueDatagram(const char* data, int length, const std::string& address,
                                           UINT port) {
    bool first;
    {
        std::lock_guard lock(m_inboxLock);
        if (m_inbox.size() >= kMaxQueuedDatagrams) return;
        first = m_inbox.empty();
        m_inbox.push_back({std::string(data, static_cast<size_t>(length)), address, port});
    }
    if (first) PostThreadMessage(WM_DATAGRAMS, 0, 0);
}

void CProxyConnectionThread::OnDatagrams() {
    std::deque<Datagram> batch;
    {
        std::lock_guard lock(m_inboxLock);
        batch.swap(m_inbox);
    }
    for (Datagram& datagram : batch) {
        if (m_ending) return;
        m_listener->TakeDatagram(*this, datagram.data.data(), static_cast<int>(datagram.data.size()),
                                 datagram.address, datagram.port);
    }
}

void CProxyConnectionThread::PostCloseConnection(uint32_t connectionId) {
    uint32_t serial = m_closeSerial.load(std::memory_order_acquire);
    if (serial == 0) return;
    if (!PostThreadMessage(WM_CLOSE_CONNECTION, connectionId, static_cast<LPARAM>(serial)) &&
        GetCurrentThreadId() == m_nThreadID)
        OnCloseConnection();
}

void CProxyConnectionThread::OnCloseConnection() {
    if (m_listener) m_listener->ForgetSender(this);
    delete m_connection;
    m_connection = nullptr;
    ReleaseShare();
    m_connectionId.store(0, std::memory_order_release);
    m_closeSerial.store(0, std::memory_order_release);
    KillTimer(0, kDeadlineTimer);
    m_timerArmed = false;
    m_ending = false;
    {
        std::lock_guard lock(m_inboxLock);
        m_inbox.clear();
    }
    if (m_listener && !AreSocketsStopping() && m_listener->Park(this))
        SetTimer(0, kWaitTimer, kWaitForNextClientMs);
    else
        PostQuitMessage(0);
}

void CProxyConnectionThread::BeginEnding() {
    if (m_ending) return;
    m_ending = true;
    m_endingBegan = GetTickCount();
    // A UDP sender's next datagram starts a new connection rather than reach this ending one.
    if (m_listener) m_listener->ForgetSender(this);
    PostCloseConnection();
}

void CProxyConnectionThread::CheckConnection() {
    CProxyConnection* connection = m_connection;
    if (!connection || connection->m_attaching) return;
    DWORD now = GetTickCount();
    CProxy& proxy = m_service->Proxy();
    if (now - m_lastReport >= kReportEveryMs) {
        m_lastReport = now;
        IServiceContext& context = m_service->Context();
        context.NoteClientServer(connection->GetClientSocket(), connection->GetServerSocket(), false);
        if (proxy.m_usesInternetLink) context.TouchDialer();
    }
    if (m_ending) {
        // Still here long after the close was asked for: whatever holds it up is cut off.
        if (now - m_endingBegan > kKillAfterMs) {
            for (CProxySocket* socket : {static_cast<CProxySocket*>(connection->GetClientSocket()),
                                         static_cast<CProxySocket*>(connection->GetServerSocket())})
                if (socket) socket->Abort(WSAETIMEDOUT);
            m_endingBegan = now;
            PostCloseConnection();
        }
        ArmTimer(now, m_endingBegan + kKillAfterMs + 1);
        return;
    }
    CProxyClientSocket* client = connection->GetClientSocket();
    bool expectsClient = !connection->m_noClientExpected;
    if ((proxy.m_idleTimeOutOn && connection->IsTimedOut(now)) ||
        (expectsClient && (!client || client->m_hSocket == INVALID_SOCKET)) ||
        (expectsClient && connection->IsFinished()) ||
        (connection->m_endDeadline && IsDue(now, connection->m_endDeadline))) {
        BeginEnding();
        ArmTimer(now, m_endingBegan + kKillAfterMs + 1);
        return;
    }
    connection->BookIfDue(now);
    DWORD deadline = 0;
    bool any = false;
    if (proxy.m_idleTimeOutOn && connection->GetIdleDeadline(deadline)) any = true;
    if (DWORD booking; connection->GetBookingDeadline(booking) && (!any || IsDue(deadline, booking))) {
        deadline = booking;
        any = true;
    }
    if (connection->m_endDeadline && (!any || IsDue(deadline, connection->m_endDeadline))) {
        deadline = connection->m_endDeadline;
        any = true;
    }
    if (any) ArmTimer(now, deadline);
}

void CProxyConnectionThread::ArmTimer(DWORD now, DWORD deadline) {
    // A timer already due sooner stays; its tick looks again.
    if (m_timerArmed && IsDue(deadline, m_timerDeadline)) return;
    DWORD wait = IsDue(now, deadline) ? 1 : deadline - now;
    if (SetTimer(0, kDeadlineTimer, wait)) {
        m_timerArmed = true;
        m_timerDeadline = deadline;
    }
}
