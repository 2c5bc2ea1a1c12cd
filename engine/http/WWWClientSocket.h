// The browser side of an HTTP proxy connection. It gathers header bytes until a request header is
// complete and hands it to the connection, forwards the request body up to its length, keeps
// pipelined requests until the answer before them has gone, relays raw bytes for tunnels, and
// ends the connection the lingering way (its sending shut, the browser's last bytes dropped).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/http/Lifetime.h"
#include "engine/http/PrefetchPeers.h"
#include "engine/services/ProxyClientSocket.h"

class CWWWProxyConnection;

class CWWWClientSocket : public CProxyClientSocket {
  public:
    // A request header larger than this is refused.
    static constexpr size_t kMaxHeaderBytes = 64 * 1024;

    using CProxyClientSocket::CProxyClientSocket;

    void OnConnect(int error) override;
    void OnReceive(int error) override;
    void OnSend(int error) override;

    // Bytes of the current request's body still to come from the browser.
    void SetBodyLeft(int64_t count) { m_bodyLeft = count; }
    int64_t BodyLeft() const { return m_bodyLeft; }
    // The rest of the body goes to the connection's transaction rather than to the server side.
    void ReadBodyHere();
    // The browser's next request: one already buffered is served, else reading goes on.
    void ReadNextRequest();
    // Bytes read past the current request; the tunnel that begins takes them.
    std::string TakePending();
    // The answer went out and the connection ends: sending is shut once drained, the browser's
    // further bytes are dropped, and the connection closes when it closes (or a moment later).
    void BeginClosing();
    // The browser closed its sending side.
    bool HasEnded() const { return m_ended; }

    // A connection of the engine's prefetcher (known from the accept on) has a client record of its
    // own, not that of a browser on this machine.
    PrefetchPeerKind PrefetchKind() const { return m_prefetchKind; }
    bool IsPrefetchRequest() override { return m_prefetchKind == PrefetchPeerKind::browser; }
    bool IsSchedulerRequest() override { return m_prefetchKind == PrefetchPeerKind::scheduler; }

  protected:
    void OnEndOfStream() override;
    // Browsers sharing the answer keep the connection's server side going.
    void OnAborted() override;

  private:
    CWWWProxyConnection* Connection() const;
    void ReadHeader();
    void ServePending();
    void ForwardBody();
    // The body's next bytes, booked as read; false when none came (the socket waits, ended or failed).
    bool ReadBodyPiece(std::string& chunk);
    void TakeBody();
    void DropInput();

    std::string m_pending;  // header bytes not yet served
    bool m_idle = true;     // no request in progress
    int64_t m_bodyLeft = 0;
    bool m_bodyHere = false;  // the body is read for the transaction
    bool m_closing = false;
    bool m_ended = false;
    PrefetchPeerKind m_prefetchKind = PrefetchPeerKind::none;
    // Handlers that hand a request on learn from it whether this socket went meanwhile.
    CLifetime m_lifetime;
};
