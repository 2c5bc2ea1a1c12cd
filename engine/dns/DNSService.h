// The running DNS proxy: a UDP mapping to the one configured DNS server, whose senders' connections
// end soon after an answer instead of holding a socket for the mapping's long idle time.
#pragma once

#include "engine/services/UDPMapService.h"

class CDNSService : public CUDPMapService {
  public:
    using CUDPMapService::CUDPMapService;

    std::unique_ptr<CProxyClientSocket> CreateClientSocket(CProxyConnection& connection) override;
    std::unique_ptr<CProxyServerSocket> CreateServerSocket(CProxyConnection& connection) override;
};
