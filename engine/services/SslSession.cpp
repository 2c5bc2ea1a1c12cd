/*
 * Runs TLS over a non-blocking socket by giving the library a BIO that calls the socket's own
 * functions. Begin prepares a connection, Step is repeated until the handshake ends, and Read,
 * Peek and Write then turn the library's results into socket results. Would-block goes down as a
 * BIO retry flag and comes back up as WSAEWOULDBLOCK. After a fatal error m_fatal keeps further
 * traffic from the library until Begin starts anew.
 */
#include "engine/services/SslSession.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include "shared/socketcore/ASocket.h"

namespace {

// A BIO over the socket's own Receive and Send: the reads and sends count for the socket's
// notices as any other would, and would-block becomes TLS's retry.
CASocket* SocketOf(BIO* bio) {
    return static_cast<CASocket*>(BIO_get_data(bio));
}

int SocketRead(BIO* bio, char* buffer, int size) {
    BIO_clear_retry_flags(bio);
    // The qualified name reaches CASocket's own Receive even where a derived socket overrides it,
    // so a TLS read cannot call itself.
    int got = SocketOf(bio)->CASocket::Receive(buffer, size, 0);
    // Without the flag the library would report a failed transport, and the session would end.
    if (got < 0 && WSAGetLastError() == WSAEWOULDBLOCK) BIO_set_retry_read(bio);
    return got;
}

int SocketWrite(BIO* bio, const char* data, int length) {
    BIO_clear_retry_flags(bio);
    int sent = SocketOf(bio)->CASocket::Send(data, length, 0);
    if (sent < 0 && WSAGetLastError() == WSAEWOULDBLOCK) BIO_set_retry_write(bio);
    return sent;
}

long SocketControl(BIO*, int command, long, void*) {
    // Every write goes straight to the socket: there is nothing to flush.
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int SocketCreate(BIO* bio) {
    // The library refuses to read or write through a BIO that is not marked as initialised.
    BIO_set_init(bio, 1);
    return 1;
}

const BIO_METHOD* SocketMethod() {
    // Made once, by whichever thread comes first, and kept for the life of the process.
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "proxy socket");
        BIO_meth_set_read(m, SocketRead);
        BIO_meth_set_write(m, SocketWrite);
        BIO_meth_set_ctrl(m, SocketControl);
        BIO_meth_set_create(m, SocketCreate);
        return m;
    }();
    return method;
}

bool IsRetry(int error) {
    return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE ||
           error == SSL_ERROR_WANT_X509_LOOKUP || error == SSL_ERROR_WANT_CONNECT ||
           error == SSL_ERROR_WANT_ACCEPT;
}

}  // namespace

CSslSession::~CSslSession() {
    if (m_ssl) SSL_free(m_ssl);
}

int CSslSession::Begin(std::shared_ptr<SSL_CTX> context, CASocket& socket, bool serverMode,
                       SSL_SESSION* resume) {
    // A session object can be used again: the previous connection is released first.
    if (m_ssl) SSL_free(m_ssl);
    m_ssl = nullptr;
    m_established = m_fatal = m_closeNotified = false;
    if (!context || !SocketMethod()) return kSetupFailed;
    m_ssl = SSL_new(context.get());  // holds its own reference to the context
    BIO* bio = m_ssl ? BIO_new(SocketMethod()) : nullptr;
    if (!bio) {
        if (m_ssl) SSL_free(m_ssl);
        m_ssl = nullptr;
        ERR_clear_error();
        return kSetupFailed;
    }
    BIO_set_data(bio, &socket);
    // The SSL object owns the BIO from here on, one reference serving both directions. The socket
    // is only borrowed and must outlive its use.
    SSL_set_bio(m_ssl, bio, bio);
    if (serverMode) {
        SSL_set_accept_state(m_ssl);
    } else {
        SSL_set_connect_state(m_ssl);
        if (resume) SSL_set_session(m_ssl, resume);
    }
    return kPending;
}

int CSslSession::Step() {
    if (!m_ssl || m_fatal) return kHandshakeFailed;
    if (m_established) return kDone;
    int result = SSL_do_handshake(m_ssl);
    if (result == 1) {
        m_established = true;
        return kDone;
    }
    if (IsRetry(SSL_get_error(m_ssl, result))) return kPending;
    // A fatal error forbids any further call on this connection but its release.
    m_fatal = true;
    ERR_clear_error();
    return kHandshakeFailed;
}

// Must directly follow the library call on the same thread, because SSL_get_error also reads that
// thread's error queue.
int CSslSession::AsSocketResult(int result) {
    if (result > 0) return result;
    int error = SSL_get_error(m_ssl, result);
    // The peer's close_notify reads as 0, like the end of a plain stream.
    if (error == SSL_ERROR_ZERO_RETURN) return 0;
    if (IsRetry(error)) {
        WSASetLastError(WSAEWOULDBLOCK);
        return -1;
    }
    m_fatal = true;
    ERR_clear_error();
    WSASetLastError(WSAECONNRESET);
    return -1;
}

int CSslSession::Read(void* buffer, int size) {
    if (!IsActive() || m_fatal) {
        WSASetLastError(WSAECONNRESET);
        return -1;
    }
    return AsSocketResult(SSL_read(m_ssl, buffer, size));
}

int CSslSession::Peek(void* buffer, int size) {
    if (!IsActive() || m_fatal) {
        WSASetLastError(WSAECONNRESET);
        return -1;
    }
    return AsSocketResult(SSL_peek(m_ssl, buffer, size));
}

int CSslSession::Write(const void* data, int length) {
    if (!IsActive() || m_fatal) {
        WSASetLastError(WSAECONNRESET);
        return -1;
    }
    // Handled here, since a 0 from the library would be judged as an error.
    if (length <= 0) return 0;
    // May be less than `length`, as the contexts allow partial writes; the caller sends the rest.
    return AsSocketResult(SSL_write(m_ssl, data, length));
}

bool CSslSession::HoldsUnreadBytes() const {
    // Bytes already taken from the socket cause no new read notice, so they must be asked for.
    // They may be part of a record, and a Read can still report would-block.
    return IsActive() && !m_fatal && SSL_has_pending(m_ssl) == 1;
}

void CSslSession::SendCloseNotify() {
    if (!IsActive() || m_fatal || m_closeNotified) return;
    // Set before the attempt, so that a failed one is not repeated.
    m_closeNotified = true;
    // One try: what does not fit now is not worth a wait; the transport's end follows anyway.
    if (SSL_shutdown(m_ssl) < 0) ERR_clear_error();
}

SSL_SESSION* CSslSession::GetSession() const {
    // The caller gets its own reference and must free it.
    return m_ssl ? SSL_get1_session(m_ssl) : nullptr;
}

X509* CSslSession::GetPeerCertificate() const {
    // Also the caller's to free; null when the peer showed no certificate.
    return m_ssl ? SSL_get1_peer_certificate(m_ssl) : nullptr;
}
