#include "engine/services/ProxyConnectionThread.h"

#include "engine/core/EngineApp.h"
#include "engine/services/ProxyClientSocket.h"
#include "engine/services/ProxyConnection.h"
#include "engine/services/ProxyListenSocket.h"
#include "engine/services/ProxyServerSocket.h"
#include "engine/services/ProxyService.h"
#include "engine/services/ServingWait.h"
#include "platform/MessageLoop.h"
#include "platform/Time.h"
#include "shared/ProxyStrings.h"
#include "shared/SocketHooks.h"

namespace {
constexpr UINT_PTR kTimerId = 1;
constexpr DWORD kAttachWaitMs = 100000;
// Datagrams of one sender waiting for its thread; more are dropped, as a full network would.
constexpr size_t kMaxQueuedDatagrams = 1024;

bool IsDue(DWORD now, DWORD deadline) {
    return static_cast<int32_t>(now - deadline) >= 0;
}
}  // namespace

CProxyConnectionThread::CProxyConnectionThread(CProxyListenSocket& listener)
    : m_listener(&listener), m_service(&listener.Service()), m_lastReport(GetTickCount()) {}

CProxyConnectionThread::~CProxyConnectionThread() {
    delete m_connection;
    if (m_listener) m_listener->RemoveThread(this);
}

bool CProxyConnectionThread::Launch() {
    if (CreateThread()) return true;
    delete this;
    return false;
}

BOOL CProxyConnectionThread::InitInstance() {
    return TRUE;
}

int CProxyConnectionThread::ExitInstance() {
    // A creator still waiting for the attach goes on.
    m_attached->SetEvent();
    if (m_timerArmed) KillTimer(0, kTimerId);
    m_timerArmed = false;
    if (m_listener) m_listener->ForgetSender(this);
    delete m_connection;
    m_connection = nullptr;
    return CWinThread::ExitInstance();
}

CProxyConnection* CProxyConnectionThread::CreateConnection() {
    return new CProxyConnection(this, m_service);
}

CProxyConnection* CProxyConnectionThread::MakeConnection() {
    if (!m_connection) {
        m_connection = CreateConnection();
        m_connectionId.store(m_connection->GetHeader().m_connectionId, std::memory_order_release);
    }
    return m_connection;
}

BOOL CProxyConnectionThread::PreTranslateMessage(MSG* msg) {
    if (msg->hwnd == 0) return CWinThread::PreTranslateMessage(msg);
    // A socket notice: handled, then the connection is looked at.
    ++m_dispatchDepth;
    DispatchMessage(msg);
    --m_dispatchDepth;
    CheckConnection();
    return TRUE;
}

void CProxyConnectionThread::OnThreadMessage(const MSG& msg) {
    switch (msg.message) {
        case WM_ATTACH_SOCKET:
            OnAttachSocket(msg.wParam);
            break;
        case WM_DATAGRAMS:
            OnDatagrams();
            break;
        case WM_CLOSE_CONNECTION:
        case WM_DELETE_CONNECTION:
            // Never under a socket's feet: a nested loop hands the request back to the outer one.
            if (m_dispatchDepth > 0) {
                PostThreadMessage(msg.message, msg.wParam, msg.lParam);
                return;
            }
            if (msg.message == WM_CLOSE_CONNECTION)
                OnCloseConnection();
            else
                OnDeleteConnection();
            return;
        case WM_CONNECTION_QUIT:
            PostQuitMessage(0);
            return;
        case WM_TIMER:
            KillTimer(0, kTimerId);
            m_timerArmed = false;
            break;
        default:
            return;
    }
    CheckConnection();
}

void CProxyConnectionThread::OnAttachSocket(WPARAM wParam) {
    CProxyConnection* connection = MakeConnection();
    CProxyClientSocket* client = connection->GetClientSocket();
    bool accepted = false;
    int error = 0;
    if (client && wParam == static_cast<WPARAM>(-1)) {
        CSingleLock lock(&m_listener->Lock(), TRUE);
        accepted = m_listener->Accept(*client);
        if (!accepted) error = WSAGetLastError();
    } else if (client) {
        accepted = client->Attach(static_cast<SOCKET>(wParam), FD_ALL_EVENTS);
        if (!accepted) error = WSAGetLastError();
    }
    // The listener may look at its next client now; admission and the server's connect run here.
    m_attached->SetEvent();
    if (!accepted) {
        EngineApp().ReportError(4, error, LoadProxyString(IDS_UNABLE_TO_ACCEPT));
    } else {
        client->OnConnect(0);
    }
    if (m_connection) m_connection->m_attaching = 0;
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

BOOL CProxyConnectionThread::PostAttachAndWait(WPARAM wParam, LPARAM lParam) {
    // The worker may end and delete itself once it has the client: the event outlives it.
    std::shared_ptr<CEvent> attached = m_attached;
    if (!PostThreadMessage(WM_ATTACH_SOCKET, wParam, lParam)) return FALSE;
    CEvent* events[] = {attached.get(), &SocketsStoppingEvent()};
    return WaitServingSent(events, 2, kAttachWaitMs) == WAIT_OBJECT_0;
}

void CProxyConnectionThread::PostCloseConnection() {
    if (!PostThreadMessage(WM_CLOSE_CONNECTION, 0, 0) && GetCurrentThreadId() == m_nThreadID)
        OnCloseConnection();
}

void CProxyConnectionThread::PostDeleteConnection() {
    if (!PostThreadMessage(WM_DELETE_CONNECTION, 0, 0) && GetCurrentThreadId() == m_nThreadID)
        OnDeleteConnection();
}

void CProxyConnectionThread::OnCloseConnection() {
    if (m_connection) m_connection->CloseSockets();
    OnDeleteConnection();
}

void CProxyConnectionThread::OnDeleteConnection() {
    if (m_listener) m_listener->ForgetSender(this);
    delete m_connection;
    m_connection = nullptr;
    PostQuitMessage(0);
}

void CProxyConnectionThread::Stop() {
    std::shared_ptr<CEvent> exited = GetExitEvent();
    if (!::PostThreadMessage(m_nThreadID, WM_QUIT, 0, 0)) return;
    CEvent* events[] = {exited.get()};
    WaitServingSent(events, 1, INFINITE);
}

void CProxyConnectionThread::BeginEnding() {
    if (m_ending) return;
    m_ending = true;
    m_endingBegan = GetTickCount();
    // A UDP sender's next datagram starts a new connection rather than reach this ending one.
    if (m_listener) m_listener->ForgetSender(this);
    PostThreadMessage(WM_CLOSE_CONNECTION, 0, 0);
}

void CProxyConnectionThread::CheckConnection() {
    CProxyConnection* connection = m_connection;
    if (!connection || connection->m_attaching) return;
    DWORD now = GetTickCount();
    CProxy& proxy = m_service->Proxy();
    if (now - m_lastReport >= kReportEveryMs) {
        m_lastReport = now;
        EngineApp().NoteClientServer(connection->GetClientSocket(), connection->GetServerSocket(), false);
        if (proxy.m_usesInternetLink) EngineApp().TouchDialer();
    }
    if (m_ending) {
        // Still here long after the close was asked for: whatever holds it up is cut off.
        if (now - m_endingBegan > kKillAfterMs) {
            for (CProxySocket* socket : {static_cast<CProxySocket*>(connection->GetClientSocket()),
                                         static_cast<CProxySocket*>(connection->GetServerSocket())})
                if (socket) socket->Abort(WSAETIMEDOUT);
            m_endingBegan = now;
            PostThreadMessage(WM_CLOSE_CONNECTION, 0, 0);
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
    DWORD deadline = 0;
    bool any = false;
    if (proxy.m_idleTimeOutOn && connection->GetIdleDeadline(deadline)) any = true;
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
    if (SetTimer(0, kTimerId, wait)) {
        m_timerArmed = true;
        m_timerDeadline = deadline;
    }
}
