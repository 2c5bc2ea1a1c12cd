// The outgoing socket towards the server: dial on demand before connecting, the connect with its
// retries and its log, and the bytes booked to and from the server.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <string>

#include "engine/services/ProxySocket.h"

class CProxyServerSocket : public CProxySocket {
    DECLARE_DYNAMIC(CProxyServerSocket)
  public:
    static constexpr int kMaxConnectRetries = 3;

    CProxyServerSocket(CProxyService* service, CProxyConnection* connection)
        : CProxySocket(service, connection) {}

    // Dials when needed, then connects. A host name not resolved lately is resolved off the loop
    // first. False when it could not start; the connect's end then comes to OnConnect. A
    // destination the client may not reach is refused (IsDestinationRefused) without a socket.
    BOOL Connect(const char* host, UINT port) override;
    // Takes the next connection waiting on `listener` as the server, connected as a finished
    // connect leaves this side: for services whose server calls in rather than being called.
    bool AcceptFrom(CASocket& listener);
    // A client other than this machine is carried neither to loopback nor to the engine's own
    // services on the machine's addresses (there it would pass for a local program), nor to the
    // link-local addresses the machine's own links answer. `address` is
    // dotted, as resolved; a refusal goes to the service's log.
    bool MayReach(const std::string& address, UINT port);
    void OnConnect(int error) override;
    int Send(const void* data, int length, int flags = 0) override;
    void OnBytesReceived(int count) override;
    void BookSent(int count) override;
    bool IsOpen() const override { return m_connected && CProxySocket::IsOpen(); }

    // Books bytes received from or sent to a server of the service: the connection's counters and
    // the engine's totals.
    static void BookFromServer(CProxyService& service, CProxyConnection* connection, int count);
    static void BookToServer(CProxyService& service, CProxyConnection* connection, int count);

    // The service uses the Internet link and the engine is not connected.
    virtual bool NeedsDial() const;
    // The connect is followed by a TLS handshake as client before the side carries bytes.
    virtual bool StartsTlsOnConnect() const { return false; }
    // The session that handshake resumes (an earlier connection's to the same server, kept by the
    // caller); null for a fresh one.
    virtual SSL_SESSION* TlsSessionToResume() const { return nullptr; }
    // The host a Server Connect event names: the one dialled unless the side knows better.
    virtual std::string LoggedHost() const { return m_serverHost; }
    // Formats the string with host and port, reports it to the host and, with a non-zero code,
    // closes this side with the error.
    void ReportFailure(uint32_t stringId, int32_t code, const std::string& host, UINT port, int error);

    // Bytes sent while the connect is under way wait for its end, in order, ahead of a passed-on
    // end of sending; a failed connect sends none of them.
    bool HasPendingSend() const override { return m_heldBytes > 0 || CProxySocket::HasPendingSend(); }
    // What waited for a connect that failed, for a front that gives it another use.
    std::string TakeHeld();
    // The name being connected to has been resolved: the connect goes on.
    void OnNameResolved() override;

    bool IsConnectStarted() const { return m_connectStarted; }
    // Started, and neither connected (with its handshake) nor given up: waiting for the link or the
    // name, connecting, or in its handshake.
    bool IsConnectUnderWay() const {
        return m_connectStarted && !m_connected && !IsAborted() &&
               (m_dialPending || m_resolving || m_hSocket != INVALID_SOCKET);
    }
    bool IsConnectDone() const { return m_connectDone; }
    bool IsConnected() const { return m_connected; }
    bool IsDestinationRefused() const { return m_destinationRefused; }
    const std::string& GetServerHost() const { return m_serverHost; }
    UINT GetServerPort() const { return m_serverPort; }

  protected:
    void OnSendFailed(int error) override;
    // A connect's failure told as OnConnect tells it, without its retries while the link needs a
    // dial: for a side that has made its own retries already.
    void OnConnectFailedFinally(int error);
    // The side carries bytes once its handshake succeeded.
    void OnTlsReady(int result) override;
    // Keeps one unit of bytes for the connect's end; with a limit, the oldest units go while more
    // than `limit` bytes wait.
    void Hold(const char* data, int length, bool separate, size_t limit = 0);
    void DropHeld();
    // Sends one held unit once connected.
    virtual void SendHeld(const std::string& unit) { Send(unit.data(), static_cast<int>(unit.size())); }
    // What tells this side that the name it waits for has been resolved: a message to its
    // connection's thread that reaches the connection's server socket.
    virtual std::function<void()> NameResolvedPoster() const;
    // The handle the connect goes out on.
    virtual BOOL OpenSocket() { return Socket(IsDatagram() ? SOCK_DGRAM : SOCK_STREAM, FD_ALL_EVENTS); }

  private:
    void LogServerConnect(int error);
    // Resolves (off the loop when the name must be looked up), checks the destination and
    // connects, once the link is up.
    BOOL StartConnect(const std::string& target, UINT port);
    BOOL ConnectResolved(const std::string& address);
    void MarkStarted(const std::string& target, UINT port);
    // A connect that was said to have started could not go on.
    void FailStarted(int error);
    // The dial asked for by Connect ended.
    void OnLinkAnswer(bool up);
    // The side is connected (and its handshake done): what waited goes out.
    void BecomeConnected();

    std::string m_serverHost;
    UINT m_serverPort = 80;
    int m_connectRetries = 0;
    bool m_connectStarted = false;
    bool m_connectDone = false;
    bool m_connected = false;
    bool m_destinationRefused = false;
    bool m_dialPending = false;
    bool m_resolving = false;
    // A list: most sockets hold nothing, and an empty list allocates nothing.
    std::list<std::string> m_held;
    size_t m_heldBytes = 0;
};
