// A running TCP mapping: its connections use the mapping's client and server sockets.
#pragma once

#include "engine/services/ProxyService.h"

class CTCPMapService : public CProxyService {
  public:
    using CProxyService::CProxyService;

    std::unique_ptr<CProxyClientSocket> CreateClientSocket(CProxyConnection& connection) override;
    std::unique_ptr<CProxyServerSocket> CreateServerSocket(CProxyConnection& connection) override;
};
