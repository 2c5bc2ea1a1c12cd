/*
 * Fits the general proxy service to HTTP. The factory methods supply the listener, the worker
 * thread and the sockets for both sides of a connection, while the accessors pass on what the HTTP
 * services object holds, so this class owns none of it.
 */
#include "engine/http/WWWProxyService.h"

#include "engine/http/HttpServices.h"
#include "engine/http/WWWClientSocket.h"
#include "engine/http/WWWListenSocket.h"
#include "engine/http/WWWProxyConnectionThread.h"
#include "engine/http/WWWServerSocket.h"
#include "shared/records/WWWProxy.h"

CWWWProxy& CWWWProxyService::Record() const {
    // The cast is unchecked and the constructor takes any CProxy, so the service must be built on
    // a CWWWProxy record.
    return static_cast<CWWWProxy&>(m_proxy);
}

const CHttpSteps& CWWWProxyService::Steps() const {
    return m_services.Steps();
}

CHttpCache* CWWWProxyService::Cache() const {
    return m_services.Cache();
}

CSharedFetchTable& CWWWProxyService::SharedFetches() const {
    return m_services.SharedFetches();
}

const CPrefetchPeers& CWWWProxyService::PrefetchPeers() const {
    return m_services.PrefetchPeers();
}

std::unique_ptr<CProxyListenSocket> CWWWProxyService::CreateListenSocket(const std::string& address,
                                                                         UINT port) {
    return std::make_unique<CWWWListenSocket>(*this, address, port);
}

std::unique_ptr<CProxyClientSocket> CWWWProxyService::CreateClientSocket(CProxyConnection& connection) {
    return std::make_unique<CWWWClientSocket>(this, &connection);
}

std::unique_ptr<CProxyServerSocket> CWWWProxyService::CreateServerSocket(CProxyConnection& connection) {
    return std::make_unique<CWWWServerSocket>(this, &connection);
}

CProxyConnectionThread* CWWWProxyService::CreateConnectionThread(CProxyListenSocket& listener) {
    // Returned as a raw pointer, unlike the sockets; the service keeps no hold on the thread.
    return new CWWWProxyConnectionThread(listener);
}
