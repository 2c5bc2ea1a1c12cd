// The socket of a UDP association towards one destination (a host text and port). Before its
// first datagram goes out the name is resolved off the loop, the link dialled when the service
// uses it, and the destination checked as every destination of a LAN client is; a few datagrams
// wait meanwhile.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "shared/DalvantoSocket.h"

class CSocksUdpRelaySocket;

class CSocksUdpRemoteSocket : public CDalvantoSocket {
  public:
    CSocksUdpRemoteSocket(CSocksUdpRelaySocket& relay, std::string host, uint16_t port);

    BOOL IsDatagram() override { return TRUE; }
    // Sends the data now or once the destination can be reached; answers come back behind the
    // header.
    void Deliver(std::string_view header, std::string_view data);
    // Goes on when the name it waited for has been resolved.
    void OnNameResolved();
    // The relay is going: no more calls to it.
    void Forget();
    void OnReceive(int error) override;

  private:
    enum class State { fresh, resolving, dialling, open, refused };

    // Takes the steps towards an open socket that need no waiting.
    void Advance();
    void OnLinkAnswer(bool up);
    void Open();
    void Send(std::string_view data);
    // The relay drops this remote: its datagrams cannot be delivered.
    void Fail();

    CSocksUdpRelaySocket* m_relay;
    const std::string m_host;
    const uint16_t m_port;
    State m_state = State::fresh;
    std::string m_header;
    std::deque<std::string> m_waiting;
};
