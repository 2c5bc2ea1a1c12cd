// A running HTTP proxy service (the runtime of a CWWWProxy record): its connections use the HTTP
// proxy's listener, worker threads and sockets.
#pragma once

#include "engine/http/HttpServiceContext.h"
#include "engine/services/ProxyService.h"

class CWWWProxy;

class CWWWProxyService : public CProxyService {
  public:
    CWWWProxyService(CProxy& proxy, const HttpServiceContext& context)
        : CProxyService(proxy, context), m_http(context) {}

    CWWWProxy& Record() const;
    const HttpServiceContext& HttpContext() const { return m_http; }

    std::unique_ptr<CProxyListenSocket> CreateListenSocket(const std::string& address, UINT port) override;
    std::unique_ptr<CProxyClientSocket> CreateClientSocket(CProxyConnection& connection) override;
    std::unique_ptr<CProxyServerSocket> CreateServerSocket(CProxyConnection& connection) override;
    CProxyConnectionThread* CreateConnectionThread(CProxyListenSocket& listener) override;

  private:
    HttpServiceContext m_http;
};
