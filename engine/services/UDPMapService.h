// A running UDP mapping: a datagram listening socket, and the mapping's sockets for each sender.
#pragma once

#include "engine/services/ProxyService.h"

class CUDPMapService : public CProxyService {
  public:
    using CProxyService::CProxyService;

    // Nothing starts without a remote host.
    BOOL Start() override;
    std::unique_ptr<CProxyListenSocket> CreateListenSocket(const std::string& address, UINT port) override;
    std::unique_ptr<CProxyClientSocket> CreateClientSocket(CProxyConnection& connection) override;
    std::unique_ptr<CProxyServerSocket> CreateServerSocket(CProxyConnection& connection) override;
};
