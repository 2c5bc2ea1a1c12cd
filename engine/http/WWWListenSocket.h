// The HTTP proxy's listening socket.
#pragma once

#include "engine/services/ProxyListenSocket.h"

class CWWWListenSocket : public CProxyListenSocket {
  public:
    CWWWListenSocket(CProxyService& service, const std::string& address, UINT port)
        : CProxyListenSocket(service, address, port, false, false) {}
};
