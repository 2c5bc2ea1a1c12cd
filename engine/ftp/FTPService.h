// A running FTP proxy.
#pragma once

#include "engine/services/ProxyService.h"

class CFTPService : public CProxyService {
  public:
    using CProxyService::CProxyService;

    std::unique_ptr<CProxyClientSocket> CreateClientSocket(CProxyConnection& connection) override;
    std::unique_ptr<CProxyServerSocket> CreateServerSocket(CProxyConnection& connection) override;
};
