// The HTTP proxy's TCP origin: the connection to the target or to an upstream proxy for one
// request. It connects with retries, sends the request as HTTP/1.0 (a CONNECT through an upstream
// proxy as it stands; a direct one answered here once connected), hands the answer's bytes to its
// transaction and, once no consumer reads the body, moves the rest through the kernel relay.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/http/HttpOrigin.h"
#include "engine/http/Lifetime.h"
#include "engine/services/ProxyServerSocket.h"

class CWWWServerSocket : public CProxyServerSocket, public IHttpOrigin {
  public:
    // Connection retries after a refusal or an unreachable host.
    static constexpr int kConnectRetries = 3;

    using CProxyServerSocket::CProxyServerSocket;
    // The transaction learns that its origin is gone.
    ~CWWWServerSocket() override;

    void Open(IHttpAnswerSink& transaction) override;
    void Resume() override {}
    void RelayRest() override { m_relaying = true; }
    void Finish(bool drop) override;
    void Release() override { m_transaction = nullptr; }
    std::string PeerAddress() override { return GetPeerAddress(); }
    void SendRequestBytes(std::string_view bytes) override;
    bool TakesRequestBytes() const override { return IsOpen() && m_transaction && !HasPendingSend(); }
    bool RelayFromBrowser(CProxySocket& socket) override;
    bool IsHeldForWaiters(DWORD& since) const override;
    void ReadOnForWaiters() override { ResumeReading(); }

    void OnConnect(int error) override;
    void OnReceive(int error) override;
    void OnBytesReceived(int count) override;
    void BookSent(int count) override;
    // Prefetches by the scheduler dial; the browser's own requests only when the service uses the
    // link and dialing is not kept for the scheduler.
    bool NeedsDial() const override;
    // The browser's host, not the address or upstream proxy dialled in its place: the reports key
    // sites by it.
    std::string LoggedHost() const override;

  protected:
    void OnEndOfStream() override;

  private:
    void ConnectTarget();
    void OnConnectFailed(int error);
    void SendRequest();
    // A direct CONNECT: the browser learns that its tunnel stands.
    void OpenTunnel();
    void ReadAnswer();

    IHttpAnswerSink* m_transaction = nullptr;
    bool m_relaying = false;
    bool m_heldForWaiters = false;
    DWORD m_heldSince = 0;
    // Handlers that call out to the transaction learn from it whether this socket went meanwhile.
    CLifetime m_lifetime;
};
