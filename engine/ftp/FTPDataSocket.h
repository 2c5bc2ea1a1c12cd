// One end of an FTP data connection through the proxy: the client's or the server's. What one end
// receives goes to the other through the kernel relay, booked as the control connection's traffic.
#pragma once

#include <string>

#include "engine/ftp/FTPServerSocket.h"
#include "engine/services/HeldDescriptors.h"
#include "engine/services/ProxySocket.h"

class CFTPDataChannel;

class CFTPDataSocket : public CProxySocket {
  public:
    enum class Side { client, server };

    CFTPDataSocket(CProxyService* service, CProxyConnection* connection, CFTPDataChannel& channel, Side side)
        : CProxySocket(service, connection), m_channel(channel), m_side(side) {}

    // Starts a connect to a dotted address; false when it could not start (the error is set).
    bool ConnectTo(const std::string& address, UINT port);
    // Once connected, this end speaks TLS as client when the server agreed to protect the data
    // (its answer precedes the data connection), resuming the control connection's session, and
    // carries bytes only when its server shows the control connection's certificate.
    void ProtectLike(CFTPServerSocket& control) { m_control = &control; }
    // Its descriptor from the reserve, taken once; false (the error set) when none is left.
    bool HoldDescriptor() { return m_held.HeldAny() || m_held.TakeOne(); }
    // The listener filled this socket with the expected peer.
    void OnAccepted();

    CProxySocket* GetPeer() const override;
    bool IsOpen() const override { return m_connected && CProxySocket::IsOpen(); }
    // Nothing more goes either way.
    bool IsDone() const;

    void OnConnect(int error) override;
    void OnReceive(int error) override;
    void OnSend(int error) override;
    void OnClose(int error) override;
    // A data connection's end leaves the control connection alone.
    void CloseAndDelete() override { Abort(WSAECONNRESET); }
    void OnBytesReceived(int count) override;
    void BookSent(int count) override;

  protected:
    void OnAborted() override;
    void OnTlsReady(int result) override;

  private:
    // Connected or accepted: carries bytes, after a handshake when protected.
    void BeginCarrying();

    CFTPDataChannel& m_channel;
    Side m_side;
    bool m_connected = false;
    CSocketRef<CFTPServerSocket> m_control;
    CHeldDescriptors m_held;
};
