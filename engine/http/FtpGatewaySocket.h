// One connection of the ftp:// gateway to the FTP server, control or data: the engine's server
// socket (dial on demand, destination rules, bytes booked to the browser's connection) whose
// events go to the gateway instead of the browser connection's relay.
#pragma once

#include <functional>

#include "engine/services/ProxyServerSocket.h"

class CFtpGatewaySocket final : public CProxyServerSocket {
  public:
    struct Events {
        std::function<void(int error)> connected;
        std::function<void()> readable;
        // A clean end (0) or an error.
        std::function<void(int error)> ended;
        // Bytes read, by the gateway or by the kernel relay.
        std::function<void(int count)> received;
    };

    CFtpGatewaySocket(CProxyService* service, CProxyConnection* connection, Events events)
        : CProxyServerSocket(service, connection), m_events(std::move(events)) {}

    // Nothing goes to the owner any more; the socket closes.
    void Forget();
    // Reading stopped while the browser has bytes queued; ResumeReading reads on.
    void Stall() { StallReading(); }

    // No relay partner: the gateway moves every byte itself.
    CProxySocket* GetPeer() const override { return nullptr; }
    void OnConnect(int error) override;
    void OnReceive(int error) override;
    void OnBytesReceived(int count) override;
    // The socket's own failure ends the request, not the browser's connection.
    void CloseAndDelete() override { Abort(WSAECONNRESET); }

  protected:
    void OnEndOfStream() override;
    void OnAborted() override;
    // Resolved on the loop: the connection's name-resolved message reaches its own server socket.
    std::function<void()> NameResolvedPoster() const override { return nullptr; }

  private:
    Events m_events;
    bool m_endTold = false;
};
