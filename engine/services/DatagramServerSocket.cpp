#include "engine/services/DatagramServerSocket.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "engine/services/RecentDatagramPorts.h"
#include "shared/socketcore/SocketErrors.h"
#include "shared/socketcore/SocketHooks.h"

namespace {
constexpr int kMaxDatagram = 65536;
// Datagrams taken per notice, so that the loop's other sockets are not kept waiting.
constexpr int kDatagramsPerNotice = 64;
}  // namespace

CDatagramServerSocket::~CDatagramServerSocket() {
    // Before the base closes the handle.
    HoldPort();
}

void CDatagramServerSocket::Close() {
    HoldPort();
    CProxyServerSocket::Close();
}

void CDatagramServerSocket::HoldPort() {
    if (m_hSocket == INVALID_SOCKET) return;
    CRecentDatagramPorts::Hold(m_localPort);
    m_localPort = 0;
}

BOOL CDatagramServerSocket::OpenSocket() {
    uint16_t port = 0;
    int fd = CRecentDatagramPorts::OpenUnheld(port);
    if (fd < 0) {
        WSASetLastError(SocketErrorFromErrno(errno));
        return FALSE;
    }
    // A socket made again for a retried connect closes the former one, whose port is held then.
    HoldPort();
    if (!Attach(fd, FD_ALL_EVENTS)) {
        if (m_hSocket != fd) close(fd);
        return FALSE;
    }
    m_localPort = port;
    return TRUE;
}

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
