/*
 * Opens an outgoing datagram socket on a port not held from an earlier session, sends through it
 * or queues while the connect is under way, and reads answers in bounded rounds for the subclass.
 * The local port and its client are remembered from a successful OpenSocket until HoldPort passes
 * them to CRecentDatagramPorts, which happens before the handle is closed or replaced.
 */
#include "engine/services/DatagramServerSocket.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "engine/services/ProxyClientSocket.h"
#include "engine/services/ProxyConnection.h"
#include "engine/services/ProxyService.h"
#include "engine/services/RecentDatagramPorts.h"
#include "platform/Format.h"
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

// Clearing the port makes this safe to repeat: Close followed by the destructor holds it once.
void CDatagramServerSocket::HoldPort() {
    if (m_localPort == 0) return;
    CRecentDatagramPorts::Hold(m_localPort, m_client);
    m_localPort = 0;
}

BOOL CDatagramServerSocket::OpenSocket() {
    uint16_t port = 0;
    CProxyClientSocket* client = m_connection ? m_connection->GetClientSocket() : nullptr;
    std::string owner = client ? client->GetClientAddress() : std::string();
    int fd = CRecentDatagramPorts::OpenUnheld(port, owner);
    if (fd < 0) {
        // Saved first, since the logging below may change errno.
        int error = errno;
        if (error == EADDRNOTAVAIL) ReportNoPort(owner);
        WSASetLastError(SocketErrorFromErrno(error));
        return FALSE;
    }
    // A socket made again for a retried connect closes the former one, whose port is held then.
    HoldPort();
    if (!Attach(fd, FD_ALL_EVENTS)) {
        // Closed here only if the object did not take the descriptor; otherwise it would be closed
        // twice, the second time perhaps under a number already reused.
        if (m_hSocket != fd) close(fd);
        return FALSE;
    }
    m_localPort = port;
    m_client = owner;
    return TRUE;
}

void CDatagramServerSocket::ReportNoPort(const std::string& client) {
    size_t held = 0;
    if (!m_service || !CRecentDatagramPorts::ReportExhausted(held)) return;
    m_service->Context().log.ReportError(
        0, 0,
        Format("%s: no port free for a new session of %s (%zu held while late answers may come): "
               "new senders are refused until some are free",
               m_service->Proxy().m_name.c_str(), client.c_str(), held));
}

int CDatagramServerSocket::SendDatagram(const char* data, int length) {
    // A queued datagram counts as sent in full, but is booked only when it really goes out, as
    // SendHeld comes back through this method.
    if (IsConnectUnderWay()) {
        Hold(data, length, true, kMaxHeldBytes);
        return length;
    }
    if (!IsOpen()) return -1;
    int sent = CASocket::Send(data, length);
    if (sent > 0) BookSent(sent);
    return sent;
}

// The buffer is shared by all such sockets of the thread, so OnDatagram must copy what it wants to
// keep.
void CDatagramServerSocket::OnReceive(int error) {
    thread_local std::vector<char> buffer(kMaxDatagram);
    uint64_t serial = GetSerial();
    for (int i = 0; i < kDatagramsPerNotice; ++i) {
        int length = Receive(buffer.data(), kMaxDatagram);
        // Receive may end this object; the serial tells so before any member is touched.
        if (!IsSocketAlive(this, serial)) return;
        // Zero is a valid empty datagram and is handed on like any other.
        if (length < 0) {
            int failure = WSAGetLastError();
            if (failure == WSAEWOULDBLOCK || !OnReceiveFailed(failure)) return;
            continue;
        }
        OnBytesReceived(length);
        if (!OnDatagram(buffer.data(), length)) return;
    }
}
