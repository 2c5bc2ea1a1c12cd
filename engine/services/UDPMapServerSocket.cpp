/*
 * Carries one sender's datagrams to the remote host and the answers back through the mapping's
 * listener. Open has to succeed first, as a set m_listener is what marks the socket as opened. The
 * two Passes hooks can hold back a datagram in either direction.
 */
#include "engine/services/UDPMapServerSocket.h"

#include "engine/services/ProxyConnection.h"
#include "engine/services/ProxyListenSocket.h"

bool CUDPMapServerSocket::Open(const std::string& host, UINT port, CProxyListenSocket& listener,
                               const std::string& clientAddress, UINT clientPort) {
    m_listener = &listener;
    m_clientAddress = clientAddress;
    m_clientPort = clientPort;
    if (Connect(host.c_str(), port)) {
        OnOpened();
        return true;
    }
    // Cleared again so that IsOpened stays false and the sender's next datagram does not take this
    // socket for a working one.
    m_listener = nullptr;
    return false;
}

void CUDPMapServerSocket::SendFromSender(const char* data, int length) {
    if (PassesToServer(std::string_view(data, static_cast<size_t>(length)))) SendDatagram(data, length);
}

bool CUDPMapServerSocket::OnDatagram(const char* data, int length) {
    if (!m_listener) return false;
    if (!PassesToSender(std::string_view(data, static_cast<size_t>(length)))) return true;
    int sent = m_listener->SendTo(data, length, m_clientPort, m_clientAddress.c_str());
    if (sent > 0 && m_connection) m_connection->AddBytesToClient(static_cast<uint32_t>(sent));
    // The listener hears of the first answer only, whether or not SendTo got it out.
    if (!m_answered && m_connection) {
        m_answered = true;
        m_listener->NoteAnswered(m_connection->GetThread());
    }
    OnReplyRelayed();
    return m_listener != nullptr;
}

bool CUDPMapServerSocket::OnReceiveFailed(int error) {
    Abort(error);
    return false;
}
