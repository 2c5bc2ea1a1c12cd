/*
 * Carries one end of a data connection. A finished connect or an accept leads to BeginCarrying,
 * which either starts a TLS handshake that ends in OnTlsReady or sends at once what the other end
 * already holds. Received bytes go to the peer that the channel names. The connect, receive, send
 * and close events end with CheckDone, so that the channel can close both ends once neither has
 * work left.
 */
#include "engine/ftp/FTPDataSocket.h"

#include <openssl/ssl.h>

#include "engine/ftp/FTPDataChannel.h"
#include "engine/ftp/FTPServerSocket.h"
#include "engine/services/ProxyConnection.h"
#include "engine/services/ProxyServerSocket.h"
#include "engine/services/ProxyService.h"
#include "engine/services/SslSession.h"
#include "shared/records/LogEvent.h"

namespace {
constexpr const char* kOtherCertificate =
    "The data connection's server showed another certificate than the control connection's.";
}  // namespace

bool CFTPDataSocket::ConnectTo(const std::string& address, UINT port) {
    if (!HoldDescriptor() || !Socket(SOCK_STREAM, FD_ALL_EVENTS)) return false;
    if (CDalvantoSocket::Connect(address.c_str(), port)) {
        OnConnect(0);
        return true;
    }
    // WSAEWOULDBLOCK counts as started: the connect is still running and its result comes through
    // OnConnect.
    return WSAGetLastError() == WSAEWOULDBLOCK;
}

void CFTPDataSocket::OnAccepted() {
    BeginCarrying();
}

void CFTPDataSocket::BeginCarrying() {
    m_connected = true;
    // The channel gives a control connection only to the server's end, so the client's end goes
    // straight to the flush.
    if (CFTPServerSocket* control = m_control.Get(); control && control->IsDataProtected()) {
        SSL_SESSION* session = control->GetTlsSession();
        int started = StartTls(false, session);
        // The reference from GetTlsSession is given back here, whether or not the handshake could
        // start.
        if (session) SSL_SESSION_free(session);
        if (started == CSslSession::kSetupFailed) Abort(WSAECONNREFUSED);
        return;
    }
    // What the other end holds for this one goes now.
    FlushOutgoing();
}

void CFTPDataSocket::OnTlsReady(int result) {
    if (result != CSslSession::kDone) return;  // closed already
    CFTPServerSocket* control = m_control.Get();
    // The check comes before the flush, so no held byte reaches a server with another certificate.
    // A control connection that is gone counts as a mismatch.
    if (!control || !HasSamePeerCertificate(*control)) {
        if (m_service && m_connection)
            m_service->LogEvent(m_connection->m_clientAddress, m_connection->m_number, kLogServiceError,
                                kOtherCertificate);
        Abort(WSAECONNREFUSED);
        return;
    }
    FlushOutgoing();
}

CProxySocket* CFTPDataSocket::GetPeer() const {
    return m_channel.PeerOf(this);
}

bool CFTPDataSocket::IsDone() const {
    // An end that has read everything but still has bytes to send is not done: both directions
    // must be finished, unless the socket is closed or aborted.
    return m_hSocket == INVALID_SOCKET || IsAborted() || (HasReachedEnd() && IsSendShutDown());
}

void CFTPDataSocket::OnConnect(int error) {
    if (error != 0) {
        Abort(error);
    } else {
        BeginCarrying();
    }
    m_channel.CheckDone();
}

void CFTPDataSocket::OnReceive(int error) {
    RelayToPeer();
    m_channel.CheckDone();
}

void CFTPDataSocket::OnSend(int error) {
    CProxySocket::OnSend(error);
    m_channel.CheckDone();
}

void CFTPDataSocket::OnClose(int error) {
    CProxySocket::OnClose(error);
    m_channel.CheckDone();
}

void CFTPDataSocket::OnBytesReceived(int count) {
    if (m_side == Side::client) {
        if (m_connection) m_connection->AddBytesFromClient(static_cast<uint32_t>(count));
        return;
    }
    CProxyServerSocket::BookFromServer(*m_service, m_connection, count);
    if (m_service->Proxy().m_usesInternetLink) m_service->Context().link.TouchDialer();
}

void CFTPDataSocket::BookSent(int count) {
    if (m_side == Side::client) {
        if (m_connection) m_connection->AddBytesToClient(static_cast<uint32_t>(count));
        return;
    }
    CProxyServerSocket::BookToServer(*m_service, m_connection, count);
    if (m_service->Proxy().m_usesInternetLink) m_service->Context().link.TouchDialer();
}

void CFTPDataSocket::OnAborted() {
    m_channel.OnSideAborted();
}
