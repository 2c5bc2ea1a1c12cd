// The client side of a TCP mapping: admits the client, with the mapping's SSL to clients shakes
// hands with it as TLS server, connects the server side to the mapping's remote host and port,
// then relays what the client sends.
#pragma once

#include "engine/services/ProxyClientSocket.h"

class CTCPMapClientSocket : public CProxyClientSocket {
  public:
    using CProxyClientSocket::CProxyClientSocket;

    void OnConnect(int error) override;
    void OnReceive(int error) override;
    void OnNameResolved() override;

  protected:
    void OnTlsReady(int result) override;

  private:
    // Resolves the remote host ahead when needed, then connects.
    void ConnectServerSoon();
    void ConnectServer();
};
