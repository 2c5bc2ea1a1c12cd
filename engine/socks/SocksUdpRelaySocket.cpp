/*
 * Relays UDP datagrams between one SOCKS client and the destinations it names. OnReceive takes a
 * datagram, checks its sender and hands it to OnClientDatagram, which parses the header, asks the
 * access rules and delivers the payload through a remote socket kept per destination. Answer goes
 * the other way, putting a header before the data and sending both to the client. All of this
 * hangs on m_owner: once Forget has cleared it, Connection and Service give null and nothing more
 * is relayed.
 */
#include "engine/socks/SocksUdpRelaySocket.h"

#include <vector>

#include "engine/services/ProxyConnection.h"
#include "engine/services/ProxyService.h"
#include "engine/socks/SocksClientSocket.h"
#include "engine/socks/SocksMessages.h"
#include "engine/socks/SocksUdpRemoteSocket.h"
#include "platform/MessageLoop.h"

namespace {
constexpr int kMaxDatagram = 65536;
// Datagrams taken per notice, so that the loop's other sockets are not kept waiting.
constexpr int kDatagramsPerNotice = 64;
}  // namespace

CSocksUdpRelaySocket::CSocksUdpRelaySocket(CSocksClientSocket& owner) : m_owner(&owner) {}

CSocksUdpRelaySocket::~CSocksUdpRelaySocket() {
    Forget();
}

bool CSocksUdpRelaySocket::Open(const std::string& localAddress, const std::string& clientAddress,
                                UINT clientPort) {
    m_clientAddress = clientAddress;
    m_clientPort = clientPort;
    // TakeOne comes first, so no socket is created when it fails.
    return m_held.TakeOne() &&
           Create(0, SOCK_DGRAM, FD_READ, localAddress.empty() ? nullptr : localAddress.c_str());
}

void CSocksUdpRelaySocket::Forget() {
    m_owner = nullptr;
    Close();
    for (auto& [destination, remote] : m_remotes) {
        remote->Forget();
        // The map gives up ownership here, and deletion waits because a handler of the remote may
        // still be running. A second Forget finds the map empty.
        DeleteAfterHandler(remote.release());
    }
    m_remotes.clear();
}

CProxyConnection* CSocksUdpRelaySocket::Connection() const {
    return m_owner ? m_owner->GetConnection() : nullptr;
}

CProxyService* CSocksUdpRelaySocket::Service() const {
    return m_owner ? m_owner->GetService() : nullptr;
}

void CSocksUdpRelaySocket::OnReceive(int error) {
    // Shared by the relays of a thread, so a view into it holds only until the next ReceiveFrom.
    thread_local std::vector<char> buffer(kMaxDatagram);
    uint64_t serial = GetSerial();
    for (int i = 0; i < kDatagramsPerNotice; ++i) {
        std::string address;
        UINT port = 0;
        int length = ReceiveFrom(buffer.data(), kMaxDatagram, address, port);
        // The serial is compared before any member is touched, as this object may be gone by then.
        if (length < 0 || !IsSocketAlive(this, serial)) return;
        // A stranger's datagram is dropped uncounted but still uses up one of the 64 turns.
        if (!Connection() || !IsFromClient(address, port)) continue;
        // Counts the SOCKS header too, and datagrams that are refused further on.
        Connection()->AddBytesFromClient(static_cast<uint32_t>(length));
        CProxyService* service = Service();
        if (service->Proxy().m_usesInternetLink) service->Context().link.TouchDialer();
        OnClientDatagram(std::string_view(buffer.data(), static_cast<size_t>(length)));
    }
}

bool CSocksUdpRelaySocket::IsFromClient(const std::string& address, UINT port) {
    if (address != m_clientAddress) return false;
    // The request left the port open: the client's first datagram names it.
    if (m_clientPort == 0) m_clientPort = port;
    // With port 0 at the start, a first datagram from 5000 fixes 5000, and a later one from 5001
    // is refused.
    return port == m_clientPort;
}

void CSocksUdpRelaySocket::OnClientDatagram(std::string_view datagram) {
    SocksUdpHeader header;
    if (ParseSocksUdpHeader(datagram, header) != SocksParse::complete) return;
    // Fragments are not put together: a datagram that is one is dropped.
    if (header.fragment != 0 || header.destination.type == Socks5Address::kIPv6) return;
    const std::string& host = header.destination.host;
    // Asked for every datagram, even when the destination already has its remote.
    if (!Service()->Context().access.IsRequestAllowed(m_owner, host)) return;
    Destination destination{host, header.destination.port};
    auto found = m_remotes.find(destination);
    if (found == m_remotes.end()) {
        // At the limit only new destinations are dropped; those already in the map go on.
        if (m_remotes.size() >= kMaxRemotes) return;
        auto remote = std::make_unique<CSocksUdpRemoteSocket>(*this, host, header.destination.port);
        found = m_remotes.emplace(destination, std::move(remote)).first;
    }
    // Delivering may drop the remote: the map is not used after it.
    found->second->Deliver(datagram.substr(0, header.length), datagram.substr(header.length));
}

void CSocksUdpRelaySocket::Answer(const std::string& header, const char* data, int length) {
    CProxyConnection* connection = Connection();
    // While the port is 0 the client has sent nothing yet, so there is nowhere to send an answer.
    if (!connection || m_clientPort == 0) return;
    std::string datagram = header;
    datagram.append(data, static_cast<size_t>(length));
    int sent =
        SendTo(datagram.data(), static_cast<int>(datagram.size()), m_clientPort, m_clientAddress.c_str());
    if (sent > 0) connection->AddBytesToClient(static_cast<uint32_t>(sent));
}

void CSocksUdpRelaySocket::OnNamesResolved() {
    // The pointers are copied first because Drop erases from the map, which would break a loop
    // running over it.
    std::vector<CSocksUdpRemoteSocket*> remotes;
    for (auto& [destination, remote] : m_remotes)
        remotes.push_back(remote.get());
    // A remote may drop itself on the way; the dropped ones are deleted only after this handler.
    for (CSocksUdpRemoteSocket* remote : remotes)
        remote->OnNameResolved();
}

void CSocksUdpRelaySocket::Drop(CSocksUdpRemoteSocket& remote) {
    for (auto at = m_remotes.begin(); at != m_remotes.end(); ++at) {
        if (at->second.get() != &remote) continue;
        remote.Forget();
        // Released before the erase, which would otherwise delete the remote at once.
        DeleteAfterHandler(at->second.release());
        m_remotes.erase(at);
        return;
    }
}
