#include "engine/socks/SocksUdpRemoteSocket.h"

#include <vector>

#include "engine/services/ProxyConnection.h"
#include "engine/services/ProxyServerSocket.h"
#include "engine/services/ProxyService.h"
#include "engine/services/TrafficTotals.h"
#include "engine/socks/SocksClientSocket.h"
#include "engine/socks/SocksUdpRelaySocket.h"
#include "shared/SocketHooks.h"
#include "shared/SocketHostNames.h"

namespace {
constexpr int kMaxDatagram = 65536;
constexpr int kDatagramsPerNotice = 64;
// Datagrams kept while the name is resolved or the link dialled; more are dropped.
constexpr size_t kMaxWaiting = 16;
}  // namespace

CSocksUdpRemoteSocket::CSocksUdpRemoteSocket(CSocksUdpRelaySocket& relay, std::string host, uint16_t port)
    : m_relay(&relay), m_host(std::move(host)), m_port(port) {}

void CSocksUdpRemoteSocket::Forget() {
    m_relay = nullptr;
    Close();
}

void CSocksUdpRemoteSocket::Deliver(std::string_view header, std::string_view data) {
    if (m_state == State::refused) return;
    m_header.assign(header);
    if (m_state == State::open) {
        Send(data);
        return;
    }
    if (m_waiting.size() < kMaxWaiting) m_waiting.emplace_back(data);
    if (m_state == State::fresh) Advance();
}

void CSocksUdpRemoteSocket::OnNameResolved() {
    // Every name the connection waited for comes as one notice: this one's may still be on its way.
    if (m_relay && m_state == State::resolving && CSocketHostNames::Recent(m_host)) Advance();
}

void CSocksUdpRemoteSocket::Advance() {
    CSocksClientSocket* owner = m_relay ? m_relay->Owner() : nullptr;
    if (!owner || !owner->GetService()) return;
    if (m_state == State::fresh) {
        m_state = State::resolving;
        if (CSocketHostNames::ResolveAhead(m_host, owner->NameResolvedPoster())) return;
    }
    if (m_state == State::resolving) {
        m_state = State::dialling;
        IServiceContext& app = owner->GetService()->Context();
        if (owner->GetService()->Proxy().m_usesInternetLink && !app.IsConnected()) {
            CSocketRef<CSocksUdpRemoteSocket> self(this);
            LinkAnswer answer = app.RequestConnection([self](bool up) {
                if (CSocksUdpRemoteSocket* remote = self.Get()) remote->OnLinkAnswer(up);
            });
            if (answer == LinkAnswer::pending) return;
            if (answer == LinkAnswer::refused) {
                Fail();
                return;
            }
        }
    }
    if (m_state == State::dialling) Open();
}

void CSocksUdpRemoteSocket::OnLinkAnswer(bool up) {
    if (!m_relay || m_state != State::dialling) return;
    if (up)
        Open();
    else
        Fail();
}

void CSocksUdpRemoteSocket::Open() {
    CProxyConnection* connection = m_relay->Connection();
    CProxyServerSocket* guard = connection ? connection->GetServerSocket() : nullptr;
    // Resolved ahead: found at once.
    std::string address = ResolveSocketHost(m_host);
    if (!guard || address.empty()) {
        Fail();
        return;
    }
    if (!guard->MayReach(address, m_port)) {
        // Kept, so that the client's further datagrams there are dropped without a look-up.
        m_state = State::refused;
        m_waiting.clear();
        return;
    }
    if (!Socket(SOCK_DGRAM, FD_READ) || !CASocket::Connect(address.c_str(), m_port)) {
        Fail();
        return;
    }
    m_state = State::open;
    std::deque<std::string> waiting;
    waiting.swap(m_waiting);
    for (const std::string& data : waiting)
        Send(data);
}

void CSocksUdpRemoteSocket::Send(std::string_view data) {
    int sent = CASocket::Send(data.data(), static_cast<int>(data.size()));
    CProxyConnection* connection = m_relay->Connection();
    if (sent <= 0 || !connection) return;
    connection->AddBytesToServer(static_cast<uint32_t>(sent));
    CProxyService* service = m_relay->Service();
    service->Context().Traffic().CountBytesIn(static_cast<uint32_t>(sent), false, false, true);
    if (service->Proxy().m_usesInternetLink) service->Context().TouchDialer();
}

void CSocksUdpRemoteSocket::OnReceive(int error) {
    thread_local std::vector<char> buffer(kMaxDatagram);
    uint64_t serial = GetSerial();
    for (int i = 0; i < kDatagramsPerNotice; ++i) {
        int length = Receive(buffer.data(), kMaxDatagram);
        if (!IsSocketAlive(this, serial) || !m_relay) return;
        if (length < 0) {
            // An unreachable port comes back as an error of a later read; the next datagram may
            // find it open.
            if (WSAGetLastError() == WSAEWOULDBLOCK) return;
            continue;
        }
        CProxyConnection* connection = m_relay->Connection();
        if (!connection) return;
        connection->AddBytesFromServer(static_cast<uint32_t>(length));
        CProxyService* service = m_relay->Service();
        service->Context().Traffic().CountBytesOut(static_cast<uint32_t>(length), false, false, true);
        if (service->Proxy().m_usesInternetLink) service->Context().TouchDialer();
        m_relay->Answer(m_header, buffer.data(), length);
    }
}

void CSocksUdpRemoteSocket::Fail() {
    m_waiting.clear();
    if (m_relay) m_relay->Drop(*this);
}
