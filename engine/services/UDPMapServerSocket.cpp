#include "engine/services/UDPMapServerSocket.h"

#include <vector>

#include "engine/services/ProxyConnection.h"
#include "engine/services/ProxyListenSocket.h"
#include "shared/SocketErrors.h"

namespace {
constexpr int kMaxDatagram = 65536;
constexpr int kDatagramsPerNotice = 64;
}  // namespace

bool CUDPMapServerSocket::Open(const std::string& host, UINT port, CProxyListenSocket& listener,
                               const std::string& clientAddress, UINT clientPort) {
    m_listener = &listener;
    m_clientAddress = clientAddress;
    m_clientPort = clientPort;
    if (Connect(host.c_str(), port)) return true;
    m_listener = nullptr;
    return false;
}

int CUDPMapServerSocket::SendDatagram(const char* data, int length) {
    if (IsConnectUnderWay()) {
        Hold(data, length, true, kMaxHeldBytes);
        return length;
    }
    if (!IsOpen()) return -1;
    int sent = CASocket::Send(data, length);
    if (sent > 0) BookSent(sent);
    return sent;
}

void CUDPMapServerSocket::OnReceive(int error) {
    thread_local std::vector<char> buffer(kMaxDatagram);
    for (int i = 0; i < kDatagramsPerNotice && m_listener; ++i) {
        int length = Receive(buffer.data(), kMaxDatagram);
        if (length < 0) {
            int failure = WSAGetLastError();
            // The remote host's port unreachable comes back here: the sender's connection ends.
            if (failure != WSAEWOULDBLOCK) Abort(failure);
            return;
        }
        OnBytesReceived(length);
        int sent = m_listener->SendTo(buffer.data(), length, m_clientPort, m_clientAddress.c_str());
        if (sent > 0 && m_connection) m_connection->AddBytesToClient(static_cast<uint32_t>(sent));
        OnReplyRelayed();
    }
}
