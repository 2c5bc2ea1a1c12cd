#include "engine/services/DatagramServerSocket.h"

#include <vector>

#include "shared/socketcore/SocketErrors.h"
#include "shared/socketcore/SocketHooks.h"

namespace {
constexpr int kMaxDatagram = 65536;
// Datagrams taken per notice, so that the loop's other sockets are not kept waiting.
constexpr int kDatagramsPerNotice = 64;
}  // namespace

int CDatagramServerSocket::SendDatagram(const char* data, int length) {
    if (IsConnectUnderWay()) {
        Hold(data, length, true, kMaxHeldBytes);
        return length;
    }
    if (!IsOpen()) return -1;
    int sent = CASocket::Send(data, length);
    if (sent > 0) BookSent(sent);
    return sent;
}

void CDatagramServerSocket::OnReceive(int error) {
    thread_local std::vector<char> buffer(kMaxDatagram);
    uint64_t serial = GetSerial();
    for (int i = 0; i < kDatagramsPerNotice; ++i) {
        int length = Receive(buffer.data(), kMaxDatagram);
        if (!IsSocketAlive(this, serial)) return;
        if (length < 0) {
            int failure = WSAGetLastError();
            if (failure == WSAEWOULDBLOCK || !OnReceiveFailed(failure)) return;
            continue;
        }
        OnBytesReceived(length);
        if (!OnDatagram(buffer.data(), length)) return;
    }
}
