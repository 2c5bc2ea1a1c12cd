// The mail server's side of the POP3 proxy: hides the server's greeting, then relays.
#pragma once

#include "engine/mail/Pop3GreetingFilter.h"
#include "engine/services/ProxyServerSocket.h"

class CPOP3ServerSocket : public CProxyServerSocket {
  public:
    using CProxyServerSocket::CProxyServerSocket;

    void OnConnect(int error) override;
    void OnReceive(int error) override;
    void OnReceiveData(char* data, int length) override;

  private:
    pop3::CGreetingFilter m_greeting;
};
