// The server side of a TCP mapping: relays what the remote host sends to the client; with the
// mapping's SSL to servers it speaks TLS to the remote host.
#pragma once

#include "engine/services/ProxyServerSocket.h"

class CTCPMapServerSocket : public CProxyServerSocket {
  public:
    using CProxyServerSocket::CProxyServerSocket;

    void OnReceive(int error) override;
    bool StartsTlsOnConnect() const override;
};
