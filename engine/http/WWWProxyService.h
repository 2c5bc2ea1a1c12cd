// A running HTTP proxy service (the runtime of a CWWWProxy record): its connections use the HTTP
// proxy's listener, worker threads and sockets.
#pragma once

#include "engine/services/ProxyService.h"

class CHttpServices;
class CHttpCache;
class CHttpSteps;
class CSharedFetchTable;
class CPrefetchPeers;
class CWWWProxy;

class CWWWProxyService : public CProxyService {
  public:
    CWWWProxyService(CProxy& proxy, const ServiceContext& context, CHttpServices& http)
        : CProxyService(proxy, context), m_services(http) {}

    CWWWProxy& Record() const;
    const CHttpSteps& Steps() const;
    CHttpCache* Cache() const;
    CSharedFetchTable& SharedFetches() const;
    const CPrefetchPeers& PrefetchPeers() const;

    std::unique_ptr<CProxyListenSocket> CreateListenSocket(const std::string& address, UINT port) override;
    std::unique_ptr<CProxyClientSocket> CreateClientSocket(CProxyConnection& connection) override;
    std::unique_ptr<CProxyServerSocket> CreateServerSocket(CProxyConnection& connection) override;
    CProxyConnectionThread* CreateConnectionThread(CProxyListenSocket& listener) override;

  private:
    CHttpServices& m_services;
};
