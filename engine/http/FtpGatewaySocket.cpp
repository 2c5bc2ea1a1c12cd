/*
 * Turns the server socket's callbacks into calls of the gateway's Events, with m_endTold seeing to
 * it that the end is told once at most.
 */
#include "engine/http/FtpGatewaySocket.h"

// The handlers are emptied first, so nothing that Close sets off reaches the owner.
void CFtpGatewaySocket::Forget() {
    m_events = Events();
    m_endTold = true;
    DetachConnection();
    Close();
}

void CFtpGatewaySocket::OnConnect(int error) {
    if (error == 0) {
        CProxyServerSocket::OnConnect(0);
        // The base's connect work may have closed the socket; connected is then not called.
        if (!IsOpen()) return;
    }
    if (m_events.connected) m_events.connected(error);
}

void CFtpGatewaySocket::OnReceive(int) {
    if (m_events.readable) m_events.readable();
}

void CFtpGatewaySocket::OnBytesReceived(int count) {
    CProxyServerSocket::OnBytesReceived(count);
    if (m_events.received) m_events.received(count);
}

void CFtpGatewaySocket::OnEndOfStream() {
    if (m_endTold) return;
    m_endTold = true;
    if (m_events.ended) m_events.ended(0);
}

void CFtpGatewaySocket::OnAborted() {
    if (m_endTold) return;
    m_endTold = true;
    if (m_events.ended) m_events.ended(WSAECONNRESET);
}
