// The socket of a UDP association towards one destination (a host text and port). It reaches the
// destination as every server socket does (the name resolved off the loop, the link dialled when
// the service uses it, the destination checked); datagrams wait meanwhile. A destination the client
// may not reach keeps its socket unopened, so that further datagrams there are dropped at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/services/DatagramServerSocket.h"

class CSocksUdpRelaySocket;

class CSocksUdpRemoteSocket : public CDatagramServerSocket {
  public:
    CSocksUdpRemoteSocket(CSocksUdpRelaySocket& relay, std::string host, uint16_t port);

    // Sends the data now or once the destination can be reached; answers come back behind the
    // header.
    void Deliver(std::string_view header, std::string_view data);
    // Goes on when the name it waited for has been resolved.
    void OnNameResolved() override;
    // The relay is going: no more calls to it.
    void Forget();
    void OnConnect(int error) override;
    // One of many beside the connection's own sides: no peer to wait for.
    CProxySocket* GetPeer() const override { return nullptr; }

  protected:
    std::function<void()> NameResolvedPoster() const override;
    bool OnDatagram(const char* data, int length) override;
    // An unreachable port comes back as an error of a later read; the next datagram may find it
    // open.
    bool OnReceiveFailed(int error) override { return true; }
    // The association lives on without this destination.
    void OnAborted() override { Fail(); }

  private:
    // The relay drops this remote: its datagrams cannot be delivered.
    void Fail();

    CSocksUdpRelaySocket* m_relay;
    const std::string m_host;
    const uint16_t m_port;
    std::string m_header;
};
