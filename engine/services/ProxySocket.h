// What both ends of a proxied connection share: the service and connection they serve, the flow
// control between them (a side reads no more while its peer still has bytes to send), the passing
// on of a clean close as the end of the peer's sending, the relay that moves bytes from one side
// to the other through a kernel pipe when nothing needs to look at them, and TLS on either side.
//
// TLS (for services, the FTP proxy among them):
// - StartTls on a connected side begins the handshake as server (towards a LAN client) or as client
//   (towards a server, optionally resuming the session of an earlier connection to that server, see
//   GetTlsSession). The handshake then runs with the side's own notices on the connection's loop; the
//   socket's handlers see none of them until it ends. Its end comes to OnTlsReady, a quick failure
//   even before StartTls returns. A server socket starts it after its connect by itself when
//   StartsTlsOnConnect says so (resuming TlsSessionToResume).
// - Once it succeeded, every Send and Receive of the side, the relay included, goes through TLS;
//   bytes sent meanwhile wait in the send queue. A TLS side is used from its loop's thread only.
// - GetPeerCertificate / HasSamePeerCertificate tell whether two connections reach the same server.
#pragma once

#include <cstdint>
#include <string>

#include "engine/services/SslSession.h"
#include "platform/SplicePipe.h"
#include "platform/Types.h"
#include "shared/socketcore/DalvantoSocket.h"

class CProxyService;
class CProxyConnection;

class CProxySocket : public CDalvantoSocket {
    DECLARE_DYNAMIC(CProxySocket)
  public:
    // Every handler of a proxied side reads until it would block or meets the end, or stops
    // reading for its peer: the core need not ask the kernel whether a notice still holds.
    CProxySocket(CProxyService* service, CProxyConnection* connection)
        : m_service(service), m_connection(connection) {
        FindEndByReading();
    }
    ~CProxySocket() override;

    CProxyService* GetService() const { return m_service; }
    CProxyConnection* GetConnection() const { return m_connection; }
    // The connection is deleting this socket.
    void DetachConnection() { m_connection = nullptr; }
    // The socket this one relays with: the connection's other side, unless a subclass pairs it
    // otherwise.
    virtual CProxySocket* GetPeer() const;

    // The connection closes both sides.
    void CloseAndDelete() override;
    // A clean close ends what this side sends; an error closes this side and ends the connection
    // a moment later.
    void OnClose(int error) override;
    void OnSend(int error) override;
    // No more reading while the peer has not sent what it holds.
    BOOL WantsMoreData() override;

    // Moves what this side receives to `to` through a kernel pipe, booking the bytes on both sides,
    // until nothing is left to read or `to` cannot take more. The pipe goes back to the loop's pool
    // once `to` has taken what it held.
    void RelayTo(CProxySocket& to);
    // RelayTo the peer; until the peer can carry bytes they wait in the kernel.
    void RelayToPeer();
    // A name this side's connection waited for has been resolved ahead.
    virtual void OnNameResolved() {}
    // Sends the queue, then the pipe; once both are empty passes on a pending end of sending and
    // lets the peer read on.
    void FlushOutgoing();
    virtual bool HasPendingSend() const;
    // The bytes waiting to go to the peer: in the socket's queue and in its splice pipe.
    size_t PendingSendBytes() const { return m_outgoing.Buffered() + GetQueuedBytes(); }
    // Reads on when reading stopped for the peer.
    void ResumeReading();
    // Looks at the connection's deadlines and ends after work that came from outside its sockets'
    // notices (a dial's answer, a listener of its own), as the loop does after each notice.
    void LookAtConnection();
    // The peer's clean close: this side's sending ends once everything queued has gone.
    void ShutDownSendWhenDrained();
    // Closes this side now, dropping what it still holds, and ends the connection a moment later.
    void Abort(int error);
    // This side can carry bytes (connected and not closed).
    virtual bool IsOpen() const { return m_hSocket != INVALID_SOCKET && !m_aborted; }

    bool HasReachedEnd() const { return m_endSeen; }
    bool IsSendShutDown() const { return m_sendShutDown; }
    bool IsAborted() const { return m_aborted; }

    // Starts TLS on this connected side. -1 when the engine's certificate or key does not load
    // (logged as event 26); otherwise 1, and the handshake's end comes to OnTlsReady: 0 when it
    // succeeded, -2 when it failed or took longer than its limit (logged), -3 when the socket
    // closed meanwhile. `resume` stays the caller's.
    int StartTls(bool serverMode, SSL_SESSION* resume = nullptr);
    // The side speaks TLS (its handshake under way or done).
    bool UsesTls() const { return m_tls.IsHandshaking() || m_tls.IsActive(); }
    bool IsTlsHandshaking() const { return m_tls.IsHandshaking(); }
    // After the handshake: the session, to resume on another connection (free with SSL_SESSION_free),
    // and the peer's certificate (free with X509_free); null when there is none.
    SSL_SESSION* GetTlsSession() const { return m_tls.GetSession(); }
    X509* GetPeerCertificate() const { return m_tls.GetPeerCertificate(); }
    // Both sides' peers showed the same certificate (false when either showed none).
    bool HasSamePeerCertificate(const CProxySocket& other) const;
    // How long a handshake may take: the service's idle time-out when at least 15 s, else 30 s.
    DWORD TlsHandshakeLimit() const;
    // When the running handshake reaches its limit; false when none runs.
    bool GetTlsDeadline(DWORD& deadline) const;
    // Ends a handshake that reached its limit.
    void EndLateTlsHandshake(DWORD now);

    bool PreNotice(int event, int error) override;
    int SendRaw(const void* data, int length, int flags) override;
    int ReceiveRaw(void* buffer, int size, int flags) override;
    bool HoldsUnreadBytes() override { return m_tls.HoldsUnreadBytes(); }

    // Books bytes that went out through this side.
    virtual void BookSent(int count) {}
    // Sends or queues the data, booking what went out at once; the length when the socket died
    // meanwhile.
    int SendBooked(const void* data, int length, int flags);

  protected:
    // The peer closed cleanly: pass it on.
    virtual void OnEndOfStream();
    // Reading stopped because the peer cannot take more; ResumeReading reads on.
    void StallReading() { m_readStalled = true; }
    // A send error on this side.
    virtual void OnSendFailed(int error) { Abort(error); }
    // The handshake StartTls began has ended (its result as StartTls tells). A failure has closed
    // this side already.
    virtual void OnTlsReady(int result) {}
    // Event 26 with the text standing for the client's address, as the SSL layer logs.
    void LogTlsText(const std::string& text);
    // What an abort of this side leads to: the connection ends a moment later.
    virtual void OnAborted();

    CProxyService* m_service;
    CProxyConnection* m_connection;

  private:
    void RelayBySplice(CProxySocket& to);
    // A pipe left holding bytes for a slow receiver stays with this side until they have gone: it
    // takes a share of the descriptor reserve meanwhile, and gives it back with the pipe.
    void CountHeldPipe();
    // Sends a piece of what the pipe holds, booking it; the count, or -1 with errno set.
    long DrainOutgoing();
    // Sends what the pipe holds until it is empty or the socket is full; false when the socket
    // failed and was aborted.
    bool DrainPipe();
    // A direction's first read, by copy; true when the read filled the buffer and the rest should
    // go through the pipe, false when this notice's work is done.
    bool CopyFirstTo(CProxySocket& to);
    // The relay when either side speaks TLS: the kernel cannot carry it, so bytes pass by copy.
    void RelayByCopy(CProxySocket& to);
    // Sends what `to` has queued; false, with reading stalled, while some of it is left.
    bool QueueDrainedTo(CProxySocket& to);
    // The handshake's next step; its end goes to FinishTls.
    void StepTls();
    void FinishTls(int result);
    // Ends this side's sending: TLS's close_notify first; the transport's end is left to the close
    // when that comes next.
    void ShutDownSending(bool closingNext);

    CSslSession m_tls;
    DWORD m_tlsDeadline = 0;

    // Bytes on their way out through this side, put there by the peer's relay.
    CSplicePipe m_outgoing;
    // How the pipe left holding bytes is counted in the reserve: not yet, by a share taken, or
    // not (the reserve was spent; its listeners wait, the pipe still carries its bytes).
    enum class PipeShare { None, Taken, Refused } m_pipeShare = PipeShare::None;
    bool m_readStalled = false;
    bool m_shutdownPending = false;
    bool m_sendShutDown = false;
    bool m_endSeen = false;
    bool m_aborted = false;
};
