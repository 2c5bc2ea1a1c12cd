// The server's side of the Telnet proxy: tells the user how the connect went, then relays.
#pragma once

#include "engine/services/ProxyServerSocket.h"

class CTelnetServerSocket : public CProxyServerSocket {
  public:
    using CProxyServerSocket::CProxyServerSocket;

    void OnConnect(int error) override;
    void OnReceive(int error) override { RelayToPeer(); }
};
