#include "engine/services/ProxyListenSocket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "engine/services/DescriptorReserve.h"
#include "engine/services/ProxyConnectionThread.h"
#include "engine/services/ProxyService.h"
#include "engine/services/RecentDatagramPorts.h"
#include "engine/services/ServingWait.h"
#include "engine/services/SharedListener.h"
#include "platform/Format.h"
#include "shared/records/ProxyStrings.h"
#include "shared/socketcore/SocketErrors.h"
#include "shared/socketcore/SocketHooks.h"

IMPLEMENT_DYNAMIC(CProxyListenSocket, CDalvantoSocket)

namespace {
constexpr long kDatagramEvents = FD_READ | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE;
constexpr int32_t kListenFailed = 2;
constexpr int32_t kCreateFailed = 3;
constexpr int kDatagramsPerNotice = 64;
constexpr int kMaxDatagram = 65536;
// Sessions of one client address at once: a computer's lookups in a burst, each from a port of its
// own, fit well.
constexpr size_t kSessionsPerClient = 256;
// Sessions of one datagram service at once: a quarter of what the descriptors allow, so that a
// flood of many clients leaves the other services theirs.
size_t SessionsPerService() {
    return std::min<size_t>(4096, CDescriptorReserve::Instance().Capacity() / 4);
}
// Room for a burst of datagrams while this thread makes their senders' sessions: a flood from one
// client then loses its own datagrams at the bounds, not the kernel's drops of everyone's. As root
// the system's cap on it does not apply.
constexpr int kDatagramReceiveBuffer = 4 * 1024 * 1024;

void WidenReceiveBuffer(SOCKET handle) {
    int size = kDatagramReceiveBuffer;
    if (setsockopt(handle, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
        setsockopt(handle, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}
}  // namespace

CProxyListenSocket::CProxyListenSocket(CProxyService& service, const std::string& address, UINT port,
                                       bool datagram, bool messageBox)
    : m_service(service),
      m_port(port),
      m_bindAddress(address),
      m_datagram(datagram),
      m_sessions(kSessionsPerClient, SessionsPerService()) {
    const ServiceContext& app = service.Context();
    int port32 = static_cast<int>(port);
    if (Create(port, datagram ? SOCK_DGRAM : SOCK_STREAM, datagram ? kDatagramEvents : FD_ALL_EVENTS,
               address.empty() ? nullptr : address.c_str())) {
        app.log.ReportError(0, 0, Format(LoadProxyString(IDS_LISTEN_SOCKET_CREATED).c_str(), port32));
        if (datagram) WidenReceiveBuffer(m_hSocket);
        m_listening = datagram || ListenOnLoops();
        if (m_listening)
            app.log.ReportError(0, 0, Format(LoadProxyString(IDS_LISTENING_ON_PORT).c_str(), port32));
    } else {
        ReportFailure(kCreateFailed, IDS_UNABLE_TO_CREATE_LISTEN_SOCKET);
    }
    // A headless engine has no desktop to show the warning on; the host has heard of the failure.
    (void)messageBox;
}

bool CProxyListenSocket::ListenOnLoops() {
    // The connection loops watch the handle; this thread would only be woken for nothing.
    StopWatching();
    if (Listen()) {
        m_shared = CSharedListener::Open(*this, m_hSocket);
        if (m_shared) return true;
        WSASetLastError(WSAENOBUFS);
    }
    ReportFailure(kListenFailed, IDS_UNABLE_TO_LISTEN);
    return false;
}

void CProxyListenSocket::ReportFailure(int32_t code, uint32_t stringId) const {
    // Every service reports the same texts: the report names the service and the system's reason.
    int error = WSAGetLastError();
    int port = static_cast<int>(m_port);
    std::string text = Format(LoadProxyString(stringId).c_str(), port);
    if (!text.empty() && text.back() == '.') text.pop_back();
    const CProxy& proxy = m_service.Proxy();
    m_service.Context().log.ReportError(
        code, error,
        Format("%s (%s): %s: %s.", proxy.m_name.c_str(), proxy.GetRuntimeClass()->m_lpszClassName,
               text.c_str(), ListenErrorReason(error, port).c_str()));
}

CProxyListenSocket::~CProxyListenSocket() {
    // No loop accepts from here on, so no worker joins the list after the close below.
    if (m_shared) m_shared->Close();
    CloseHandle();
    // Every worker leaves the list in its destructor; those on it are alive while the lock is held.
    {
        CSingleLock lock(&m_lock, TRUE);
        m_ending = true;
        for (CProxyConnectionThread* worker : m_threads)
            worker->PostCloseConnection();
    }
    CEvent* events[] = {&m_threadsGone};
    for (;;) {
        {
            CSingleLock lock(&m_lock, TRUE);
            if (m_threads.empty()) break;
        }
        WaitServingSent(events, 1, INFINITE);
    }
}

void CProxyListenSocket::OnReceive(int error) {
    if (!m_datagram) return;
    uint64_t serial = GetSerial();
    std::unique_ptr<char[]> buffer(new char[kMaxDatagram]);
    for (int i = 0; i < kDatagramsPerNotice; ++i) {
        std::string address;
        UINT port = 0;
        int length = ReceiveFrom(buffer.get(), kMaxDatagram, address, port);
        if (length < 0) return;  // the read re-armed the next notice
        OnDatagram(buffer.get(), length, address, port);
        if (!IsSocketAlive(this, serial)) return;
    }
}

CProxyConnectionThread* CProxyListenSocket::ListNewThread(const std::string& sender, DWORD loopThreadId) {
    CProxyConnectionThread* thread = AreSocketsStopping() ? nullptr : m_service.CreateConnectionThread(*this);
    if (!thread) return nullptr;
    thread->SetSender(sender);
    // Known before it is listed: a close posted to a listed worker must reach its loop.
    if (loopThreadId != 0) thread->SetLoopThreadId(loopThreadId);
    CSingleLock lock(&m_lock, TRUE);
    m_threads.push_back(thread);
    thread->m_listPosition = std::prev(m_threads.end());
    thread->m_listed = true;
    if (!sender.empty()) m_senders[sender] = thread;
    return thread;
}

CProxyConnectionThread* CProxyListenSocket::CreateConnectionThread(const std::string& address, UINT port) {
    // No port for its outgoing socket lately: dropped before it costs a worker or another's session.
    if (CRecentDatagramPorts::IsExhausted(address)) return nullptr;
    {
        CSingleLock lock(&m_lock, TRUE);
        if (!MakeSessionRoom(address)) return nullptr;
    }
    // Its outgoing socket; without it the datagram is dropped, as a full network would.
    if (!m_service.Descriptors().TryTakeMore(1)) return nullptr;
    CProxyConnectionThread* thread = ListNewThread(SenderKey(address, port), 0);
    if (!thread) {
        m_service.Descriptors().Give(1);
        return nullptr;
    }
    thread->HoldDescriptors(1);
    {
        CSingleLock lock(&m_lock, TRUE);
        m_sessions.Add(thread, address);
    }
    return thread->Launch() ? thread : nullptr;
}

bool CProxyListenSocket::MakeSessionRoom(const std::string& address) {
    CDatagramSessions::Room room = m_sessions.MakeRoom(address);
    if (room.report) {
        bool client = room.reached == CDatagramSessions::Bound::client;
        m_service.Context().log.ReportError(
            0, 0,
            Format("%s: %zu sessions %s%s, the bound: %s", m_service.Proxy().m_name.c_str(),
                   client ? m_sessions.PerClient() : m_sessions.PerService(), client ? "of " : "at once",
                   client ? address.c_str() : "",
                   room.admitted ? "the oldest unanswered end for new ones"
                                 : "new senders are refused until some end"));
    }
    if (auto* evicted = static_cast<CProxyConnectionThread*>(const_cast<void*>(room.evicted))) {
        // Listed, so alive while the lock is held. Its sender's next datagram starts anew; it
        // counts as closing until its worker forgets it.
        auto sender = m_senders.find(evicted->GetSender());
        if (sender != m_senders.end() && sender->second == evicted) m_senders.erase(sender);
        evicted->PostCloseConnection();
    }
    return room.admitted;
}

void CProxyListenSocket::NoteAnswered(CProxyConnectionThread* thread) {
    CSingleLock lock(&m_lock, TRUE);
    m_sessions.Answered(thread);
}

CProxyConnectionThread* CProxyListenSocket::CreateAcceptedThread(SOCKET client, const sockaddr_in& peer,
                                                                 DWORD loopThreadId) {
    CProxyConnectionThread* thread = ListNewThread(std::string(), loopThreadId);
    if (thread)
        thread->HoldClient(client, peer);
    else
        close(client);
    return thread;
}

void CProxyListenSocket::RemoveThread(CProxyConnectionThread* thread) {
    CSingleLock lock(&m_lock, TRUE);
    ForgetSenderLocked(thread);
    if (thread->m_listed) {
        m_threads.erase(thread->m_listPosition);
        thread->m_listed = false;
    }
    if (m_ending && m_threads.empty()) m_threadsGone.SetEvent();
}

void CProxyListenSocket::ForgetSender(CProxyConnectionThread* thread) {
    // Only datagram workers have a sender, set before they are listed: the others need no lock.
    if (thread->GetSender().empty()) return;
    CSingleLock lock(&m_lock, TRUE);
    ForgetSenderLocked(thread);
}

void CProxyListenSocket::ForgetSenderLocked(CProxyConnectionThread* thread) {
    if (thread->GetSender().empty()) return;
    auto sender = m_senders.find(thread->GetSender());
    if (sender != m_senders.end() && sender->second == thread) m_senders.erase(sender);
    m_sessions.Remove(thread);
}

std::string CProxyListenSocket::SenderKey(const std::string& address, UINT port) {
    return address + ":" + std::to_string(port);
}

CProxyConnectionThread* CProxyListenSocket::FindConnection(const std::string& address, UINT port) {
    CSingleLock lock(&m_lock, TRUE);
    auto it = m_senders.find(SenderKey(address, port));
    return it == m_senders.end() ? nullptr : it->second;
}

void CProxyListenSocket::CloseConnectionOf(uint32_t connectionId) {
    if (AreSocketsStopping()) return;
    CSingleLock lock(&m_lock, TRUE);
    for (CProxyConnectionThread* thread : m_threads) {
        if (connectionId != 0 && thread->GetConnectionId() == connectionId) {
            thread->PostCloseConnection(connectionId);
            return;
        }
    }
}

void CProxyListenSocket::PostToEveryWorker(UINT message, LPARAM argument) {
    if (AreSocketsStopping()) return;
    CSingleLock lock(&m_lock, TRUE);
    for (CProxyConnectionThread* thread : m_threads)
        thread->Post(message, argument);
}

size_t CProxyListenSocket::GetThreadCount() {
    CSingleLock lock(&m_lock, TRUE);
    return m_threads.size();
}
