#include "engine/services/ProxyListenSocket.h"

#include <memory>
#include <utility>
#include <vector>

#include "engine/core/EngineApp.h"
#include "engine/services/ProxyConnectionThread.h"
#include "engine/services/ProxyService.h"
#include "engine/services/ServingWait.h"
#include "platform/Format.h"
#include "shared/ProxyStrings.h"
#include "shared/SocketHooks.h"

IMPLEMENT_DYNAMIC(CProxyListenSocket, CDalvantoSocket)

namespace {
constexpr long kDatagramEvents = FD_READ | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE;
constexpr int32_t kListenFailed = 2;
constexpr int32_t kCreateFailed = 3;
constexpr int kDatagramsPerNotice = 64;
constexpr int kMaxDatagram = 65536;
}  // namespace

CProxyListenSocket::CProxyListenSocket(CProxyService& service, const std::string& address, UINT port,
                                       bool datagram, bool messageBox)
    : m_service(service), m_port(port), m_bindAddress(address), m_datagram(datagram) {
    CEngineApp& app = EngineApp();
    int port32 = static_cast<int>(port);
    if (Create(port, datagram ? SOCK_DGRAM : SOCK_STREAM, datagram ? kDatagramEvents : FD_ALL_EVENTS,
               address.empty() ? nullptr : address.c_str())) {
        app.ReportError(0, 0, Format(LoadProxyString(IDS_LISTEN_SOCKET_CREATED).c_str(), port32));
        if (datagram) {
            m_listening = true;
        } else if (Listen(5)) {
            app.ReportError(0, 0, Format(LoadProxyString(IDS_LISTENING_ON_PORT).c_str(), port32));
            m_listening = true;
        } else {
            app.ReportError(kListenFailed, WSAGetLastError(),
                            Format(LoadProxyString(IDS_UNABLE_TO_LISTEN).c_str(), port32));
        }
    } else {
        app.ReportError(kCreateFailed, WSAGetLastError(),
                        Format(LoadProxyString(IDS_UNABLE_TO_CREATE_LISTEN_SOCKET).c_str(), port32));
    }
    // A headless engine has no desktop to show the warning on; the host has heard of the failure.
    (void)messageBox;
}

CProxyListenSocket::~CProxyListenSocket() {
    CloseHandle();
    // Every thread leaves the list in its destructor; those on it are alive while the lock is held.
    std::vector<std::pair<DWORD, std::shared_ptr<CEvent>>> threads;
    {
        CSingleLock lock(&m_lock, TRUE);
        for (CProxyConnectionThread* thread : m_threads)
            threads.emplace_back(thread->m_nThreadID, thread->GetExitEvent());
    }
    for (auto& [id, exited] : threads)
        PostThreadMessage(id, WM_QUIT, 0, 0);
    for (auto& [id, exited] : threads) {
        CEvent* events[] = {exited.get()};
        WaitServingSent(events, 1, INFINITE);
    }
}

void CProxyListenSocket::OnAccept(int error) {
    if (AreSocketsStopping() || EngineApp().IsStopping()) return;
    if (CProxyConnectionThread* thread = CreateConnectionThread()) {
        thread->PostAttachAndWait(static_cast<WPARAM>(-1), -1);
        return;
    }
    // Without a thread the client cannot be served: refuse it, so that the next one is looked at.
    CASocket refused;
    Accept(refused);
    EngineApp().ReportError(4, WSAENOBUFS, LoadProxyString(IDS_UNABLE_TO_ACCEPT));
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

CProxyConnectionThread* CProxyListenSocket::CreateConnectionThread(const std::string& sender) {
    if (AreSocketsStopping()) return nullptr;
    CProxyConnectionThread* thread = m_service.CreateConnectionThread(*this);
    if (!thread) return nullptr;
    thread->SetSender(sender);
    {
        CSingleLock lock(&m_lock, TRUE);
        m_threads.push_back(thread);
        thread->m_listPosition = std::prev(m_threads.end());
        thread->m_listed = true;
        if (!sender.empty()) m_senders[sender] = thread;
    }
    return thread->Launch() ? thread : nullptr;
}

void CProxyListenSocket::RemoveThread(CProxyConnectionThread* thread) {
    CSingleLock lock(&m_lock, TRUE);
    auto sender = m_senders.find(thread->GetSender());
    if (sender != m_senders.end() && sender->second == thread) m_senders.erase(sender);
    if (thread->m_listed) {
        m_threads.erase(thread->m_listPosition);
        thread->m_listed = false;
    }
}

void CProxyListenSocket::ForgetSender(CProxyConnectionThread* thread) {
    CSingleLock lock(&m_lock, TRUE);
    auto sender = m_senders.find(thread->GetSender());
    if (sender != m_senders.end() && sender->second == thread) m_senders.erase(sender);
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
            thread->PostCloseConnection();
            return;
        }
    }
}

size_t CProxyListenSocket::GetThreadCount() {
    CSingleLock lock(&m_lock, TRUE);
    return m_threads.size();
}
