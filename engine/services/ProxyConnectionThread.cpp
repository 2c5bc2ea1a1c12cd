/*
 * Runs one client's connection as a worker on a connection loop. HoldClient and Launch come first;
 * Start then attaches the held client on the loop. After an event CheckConnection looks at the
 * connection and either begins the ending or arms the timer for the nearest deadline. Ending takes
 * two steps, BeginEnding posting the close and OnCloseConnection carrying it out, with an abort of
 * the sockets if that takes too long. The descriptors counted for the session go back to the
 * service's reserve at the close or in the destructor.
 */
#include "engine/services/ProxyConnectionThread.h"

#include <unistd.h>

#include <utility>

#include "engine/services/ConnectionLoop.h"
#include "engine/services/DescriptorReserve.h"
#include "engine/services/ProxyClientSocket.h"
#include "engine/services/ProxyConnection.h"
#include "engine/services/ProxyListenSocket.h"
#include "engine/services/ProxyServerSocket.h"
#include "engine/services/ProxyService.h"
#include "platform/IdCounter.h"
#include "platform/MessageLoop.h"
#include "platform/Time.h"
#include "shared/records/ProxyStrings.h"

namespace {
// Datagrams of one sender waiting for its worker; more are dropped, as a full network would.
constexpr size_t kMaxQueuedDatagrams = 1024;

// Right across the wrap of the tick count, as long as the two lie less than 2147483648 ms apart:
// now 5 and deadline 4294967291 differ by 10, so it is due.
bool IsDue(DWORD now, DWORD deadline) {
    return static_cast<int32_t>(now - deadline) >= 0;
}

CIdCounter s_workerIds;
}  // namespace

CProxyConnectionThread::CProxyConnectionThread(CProxyListenSocket& listener)
    : m_id(s_workerIds.Next()),
      m_listener(&listener),
      m_service(&listener.Service()),
      m_lastReport(GetTickCount()) {}

CProxyConnectionThread::~CProxyConnectionThread() {
    // Still set only when Start has not taken the client, so the handle is closed and its
    // descriptor given back here.
    if (m_clientHandle != INVALID_SOCKET) {
        close(m_clientHandle);
        m_service->Descriptors().Give();
    }
    if (m_listener) m_listener->ForgetSender(this);
    m_connection.reset();
    ReleaseShare();
    if (m_listener) m_listener->RemoveThread(this);
}

// The worker owns the handle from here until Start takes it; the destructor closes it if that
// never happens.
void CProxyConnectionThread::HoldClient(SOCKET client, const sockaddr_in& peer) {
    m_clientHandle = client;
    m_clientPeer = peer;
}

bool CProxyConnectionThread::Launch() {
    if (CConnectionLoop::Host(this)) return true;
    // Listed until then: one that ends on its loop goes the same way.
    DeleteAfterHandler(this);
    return false;
}

void CProxyConnectionThread::Start(CConnectionLoop& loop) {
    m_loop = &loop;
    // Taken out of the member so that the destructor does not close it a second time.
    SOCKET client = std::exchange(m_clientHandle, INVALID_SOCKET);
    if (client != INVALID_SOCKET) {
        m_heldDescriptors += CDescriptorReserve::kPerSession;
        AttachClient(client);
    }
    CheckConnection();
}

bool CProxyConnectionThread::Post(UINT message, LPARAM argument) {
    return CConnectionLoop::PostToWorker(m_loopThreadId.load(std::memory_order_acquire), m_id, message,
                                         argument);
}

// The ids are copied into the function, so it touches no member and may be called after the worker
// is gone. The loop's id is read now, so make it once the worker is on its loop.
std::function<void()> CProxyConnectionThread::PosterOf(UINT message, LPARAM argument) const {
    return [loop = m_loopThreadId.load(std::memory_order_acquire), id = m_id, message, argument] {
        CConnectionLoop::PostToWorker(loop, id, message, argument);
    };
}

CProxyConnection* CProxyConnectionThread::CreateConnection() {
    return new CProxyConnection(this, m_service);
}

// Makes the connection on first use and returns the same one afterwards; once closed, it returns
// null and makes none. The identity is also stored apart, where it can be read without touching
// the connection.
CProxyConnection* CProxyConnectionThread::MakeConnection() {
    if (!m_connection && !m_closed) {
        m_connection.reset(CreateConnection());
        m_connectionId.store(m_connection->GetHeader().m_connectionId, std::memory_order_release);
    }
    return m_connection.get();
}

void CProxyConnectionThread::ReleaseShare() {
    if (m_heldDescriptors == 0) return;
    // Zeroed as it is given back, because both the close and the destructor come through here.
    m_service->Descriptors().Give(std::exchange(m_heldDescriptors, 0));
}

void CProxyConnectionThread::AttachClient(SOCKET handle) {
    CProxyConnection* connection = MakeConnection();
    CProxyClientSocket* client = connection->GetClientSocket();
    bool attached =
        client && (m_clientPeer.sin_family == AF_INET ? client->AttachAccepted(handle, m_clientPeer)
                                                      : client->Attach(handle, FD_ALL_EVENTS));
    if (attached) {
        client->OnConnect(0);
    } else {
        m_service->Context().log.ReportError(4, WSAGetLastError(), LoadProxyString(IDS_UNABLE_TO_ACCEPT));
        if (!client) close(handle);
    }
    // CheckConnection leaves the connection alone until this is cleared, so a client still being
    // attached is not taken for a missing one.
    if (m_connection) m_connection->m_attaching = 0;
}

void CProxyConnectionThread::OnThreadMessage(const MSG& msg) {
    switch (msg.message) {
        case WM_DATAGRAMS:
            OnDatagrams();
            CheckConnection();
            return;
        case WM_NAME_RESOLVED:
            if (m_connection && static_cast<uint32_t>(msg.lParam) == GetConnectionId())
                m_connection->OnNameResolved();
            CheckConnection();
            return;
        case WM_SERVER_NAME_RESOLVED:
            if (m_connection && static_cast<uint32_t>(msg.lParam) == GetConnectionId())
                if (CProxyServerSocket* server = m_connection->GetServerSocket()) server->OnNameResolved();
            CheckConnection();
            return;
        case WM_ANNOUNCE_CONNECTION:
            if (m_connection) m_connection->AnnounceAgain();
            return;
        case WM_CLOSE_CONNECTION:
            // Asked for one connection by its identity (a cancel): only that one ends.
            if (msg.lParam != 0) {
                // A cancel meant for another connection is ignored here. A request without an
                // identity, with 0 as its argument, skips this block and goes straight to the
                // close.
                if (static_cast<uint32_t>(msg.lParam) != GetConnectionId()) return;
                if (m_connection && m_connection->CancelForOthers()) {
                    CheckConnection();
                    return;
                }
            }
            // No handler waits in a nested loop, so no socket's handler is under way here.
            OnCloseConnection();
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
    // One message serves the whole inbox: only the datagram that finds it empty posts, and
    // OnDatagrams takes all that gathered by then.
    if (first) Post(WM_DATAGRAMS, 0);
}

void CProxyConnectionThread::OnDatagrams() {
    std::vector<Datagram> batch;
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
    Post(WM_CLOSE_CONNECTION, static_cast<LPARAM>(connectionId));
}

void CProxyConnectionThread::OnCloseConnection() {
    if (m_closed) return;
    // Set before the connection is destroyed, so a second call returns at once and MakeConnection
    // makes no new one.
    m_closed = true;
    if (m_listener) m_listener->ForgetSender(this);
    m_connection.reset();
    ReleaseShare();
    m_connectionId.store(0, std::memory_order_release);
    {
        std::lock_guard lock(m_inboxLock);
        m_inbox.clear();
    }
    if (m_loop) m_loop->Release(*this);
}

// Only asks for the close: the connection stays alive until the posted message is handled, as the
// caller may still be using it. The tick starts the wait after which CheckConnection aborts the
// sockets.
void CProxyConnectionThread::BeginEnding() {
    if (m_ending) return;
    m_ending = true;
    m_endingBegan = GetTickCount();
    // A UDP sender's next datagram starts a new connection rather than reach this ending one.
    if (m_listener) m_listener->ForgetSender(this);
    PostCloseConnection();
}

void CProxyConnectionThread::CheckConnection() {
    CProxyConnection* connection = m_connection.get();
    if (!connection || connection->m_attaching) return;
    DWORD now = GetTickCount();
    CProxy& proxy = m_service->Proxy();
    if (now - m_lastReport >= kReportEveryMs) {
        m_lastReport = now;
        const ServiceContext& context = m_service->Context();
        context.accounting.NoteClientServer(connection->GetClientSocket(), connection->GetServerSocket(),
                                            false);
        if (proxy.m_usesInternetLink) context.link.TouchDialer();
    }
    if (m_ending) {
        // Still here long after the close was asked for: whatever holds it up is cut off.
        if (now - m_endingBegan > kKillAfterMs) {
            for (CProxySocket* socket : {static_cast<CProxySocket*>(connection->GetClientSocket()),
                                         static_cast<CProxySocket*>(connection->GetServerSocket())})
                if (socket) socket->Abort(WSAETIMEDOUT);
            // The wait starts over, so the abort and the close request repeat after each further
            // kKillAfterMs while the connection lives.
            m_endingBegan = now;
            PostCloseConnection();
        }
        ArmTimer(now, m_endingBegan + kKillAfterMs + 1);
        return;
    }
    // A handshake past its limit fails (and is logged) before anything else ends the connection.
    connection->EndLateTlsHandshakes(now);
    CProxyClientSocket* client = connection->GetClientSocket();
    bool expectsClient = !connection->m_noClientExpected;
    // A connection's own time-out applies whether or not the service's is on.
    bool timedOut = connection->IsTimedOut(now) && !connection->AnswerIdleTimeOut();
    // A connection that expects no client, as in UDP mapping, is ended here only by its time-out
    // or its end deadline; the socket tests are for the others.
    if (timedOut || (expectsClient && (!client || client->m_hSocket == INVALID_SOCKET)) ||
        (expectsClient && connection->IsFinished()) ||
        (connection->m_endDeadline && IsDue(now, connection->m_endDeadline))) {
        BeginEnding();
        ArmTimer(now, m_endingBegan + kKillAfterMs + 1);
        return;
    }
    connection->BookIfDue(now);
    connection->NoticeIfDue(now);
    DWORD deadline = 0;
    bool any = false;
    if (connection->GetIdleDeadline(deadline)) any = true;
    // IsDue with two deadlines asks whether the first is no earlier than the second, so the
    // nearest wins: with 9000 held and a notice at 8000, 8000 is kept.
    if (DWORD notice; connection->GetNoticeDeadline(notice) && (!any || IsDue(deadline, notice))) {
        deadline = notice;
        any = true;
    }
    if (DWORD booking; connection->GetBookingDeadline(booking) && (!any || IsDue(deadline, booking))) {
        deadline = booking;
        any = true;
    }
    if (connection->m_endDeadline && (!any || IsDue(deadline, connection->m_endDeadline))) {
        deadline = connection->m_endDeadline;
        any = true;
    }
    if (DWORD handshake; connection->GetTlsDeadline(handshake) && (!any || IsDue(deadline, handshake))) {
        deadline = handshake;
        any = true;
    }
    if (any) ArmTimer(now, deadline);
}

// With a look set for 5000, a request for 9000 changes nothing, while one for 3000 moves it
// forward.
void CProxyConnectionThread::ArmTimer(DWORD now, DWORD deadline) {
    // A deadline already due sooner stays; its look sets the next one.
    if (m_timerArmed && IsDue(deadline, m_timerDeadline)) return;
    if (!m_loop) return;
    m_loop->SetDeadline(*this, now, deadline);
    m_timerArmed = true;
    m_timerDeadline = deadline;
}
