// The server side of a SOCKS connection: tells the client side how its connect ended, and holds what
// the server sends until the client has had its reply.
#pragma once

#include "engine/services/ProxyServerSocket.h"

class CSocksServerSocket : public CProxyServerSocket {
  public:
    using CProxyServerSocket::CProxyServerSocket;

    void OnConnect(int error) override;
    void OnReceive(int error) override;
};
