#include "engine/socks/SocksUdpRemoteSocket.h"

#include "engine/services/ProxyService.h"
#include "engine/socks/SocksClientSocket.h"
#include "engine/socks/SocksUdpRelaySocket.h"
#include "shared/socketcore/SocketHostNames.h"

CSocksUdpRemoteSocket::CSocksUdpRemoteSocket(CSocksUdpRelaySocket& relay, std::string host, uint16_t port)
    : CDatagramServerSocket(relay.Service(), relay.Connection()),
      m_relay(&relay),
      m_host(std::move(host)),
      m_port(port) {}

void CSocksUdpRemoteSocket::Forget() {
    m_relay = nullptr;
    DetachConnection();
    DropHeld();
    Close();
}

void CSocksUdpRemoteSocket::Deliver(std::string_view header, std::string_view data) {
    if (IsDestinationRefused()) return;
    m_header.assign(header);
    if (!IsConnectStarted() && !Connect(m_host.c_str(), m_port)) {
        // Kept when refused, so that the client's further datagrams there are dropped without a
        // look-up.
        if (!IsDestinationRefused()) Fail();
        return;
    }
    SendDatagram(data.data(), static_cast<int>(data.size()));
}

std::function<void()> CSocksUdpRemoteSocket::NameResolvedPoster() const {
    CSocksClientSocket* owner = m_relay ? m_relay->Owner() : nullptr;
    return owner ? owner->NameResolvedPoster() : nullptr;
}

void CSocksUdpRemoteSocket::OnNameResolved() {
    // Every name the connection waited for comes as one notice: this one's may still be on its way.
    if (m_relay && CSocketHostNames::Recent(m_host)) CDatagramServerSocket::OnNameResolved();
}

void CSocksUdpRemoteSocket::OnConnect(int error) {
    if (error == 0) {
        CDatagramServerSocket::OnConnect(0);
        return;
    }
    // A destination that cannot be reached costs the association nothing but this remote.
    DropHeld();
    if (!IsDestinationRefused()) Fail();
}

bool CSocksUdpRemoteSocket::OnDatagram(const char* data, int length) {
    if (!m_relay) return false;
    if (m_service->Proxy().m_usesInternetLink) m_service->Context().link.TouchDialer();
    m_relay->Answer(m_header, data, length);
    return true;
}

void CSocksUdpRemoteSocket::Fail() {
    DropHeld();
    if (m_relay) m_relay->Drop(*this);
}
