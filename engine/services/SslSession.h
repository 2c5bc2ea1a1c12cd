// One proxy socket's TLS session, as server towards a LAN client or as client towards a server.
// Its bytes reach the socket only through the socket's own Receive and Send, so the socket's
// readiness notices stay right, and nothing here waits: a step that needs the network reports so
// and is taken again on the socket's next notice.
#pragma once

#include <openssl/types.h>

#include <memory>

typedef struct ssl_session_st SSL_SESSION;  // as <openssl/ssl.h> declares it

class CASocket;

class CSslSession {
  public:
    // Outcomes of a start (0, -1) and of a handshake (0, -2, -3).
    static constexpr int kDone = 0;
    static constexpr int kSetupFailed = -1;
    static constexpr int kHandshakeFailed = -2;
    static constexpr int kSocketDied = -3;
    // The handshake goes on with the socket's next notice.
    static constexpr int kPending = 1;

    CSslSession() = default;
    ~CSslSession();
    CSslSession(const CSslSession&) = delete;
    CSslSession& operator=(const CSslSession&) = delete;

    // Makes the connection on the context over the socket; `resume` (not taken over) is a session
    // of an earlier connection to the same server. kPending, or kSetupFailed.
    int Begin(std::shared_ptr<SSL_CTX> context, CASocket& socket, bool serverMode, SSL_SESSION* resume);
    // One step of the handshake: kPending, kDone or kHandshakeFailed.
    int Step();
    // The handshake ended without success: no more calls into the library for this session.
    void Fail() { m_fatal = true; }

    // The handshake is under way.
    bool IsHandshaking() const { return m_ssl && !m_established && !m_fatal; }
    // The socket's bytes go through TLS (the handshake succeeded).
    bool IsActive() const { return m_ssl && m_established; }

    // As recv and send: the byte count, 0 at the peer's end (reads), or -1 with the socket error
    // set: WSAEWOULDBLOCK when TLS must wait for the network, else the failure.
    int Read(void* buffer, int size);
    int Peek(void* buffer, int size);
    int Write(const void* data, int length);
    // Bytes TLS has read from the socket and not handed on yet.
    bool HoldsUnreadBytes() const;
    // Tells the peer that nothing more comes (once; the reply is not waited for).
    void SendCloseNotify();

    // For the caller to free (SSL_SESSION_free, X509_free); null when there is none.
    SSL_SESSION* GetSession() const;
    X509* GetPeerCertificate() const;

  private:
    // The result of a library call as recv would give it.
    int AsSocketResult(int result);

    SSL* m_ssl = nullptr;
    bool m_established = false;
    bool m_fatal = false;
    bool m_closeNotified = false;
};
