// A running SOCKS proxy: its connections use the SOCKS client and server sockets.
#pragma once

#include "engine/services/ProxyService.h"

class CSocksService : public CProxyService {
  public:
    using CProxyService::CProxyService;

    std::unique_ptr<CProxyClientSocket> CreateClientSocket(CProxyConnection& connection) override;
    std::unique_ptr<CProxyServerSocket> CreateServerSocket(CProxyConnection& connection) override;
};
