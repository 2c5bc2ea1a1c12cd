// A proxy service while it runs: it owns the listening socket, decides which sockets and threads
// its connections use, and writes the service's log. One per service record, made by the engine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/services/ProxyListenSocket.h"
#include "engine/services/ServiceContext.h"
#include "engine/services/ServiceDescriptors.h"
#include "shared/records/Proxy.h"
#include "shared/records/ProxyRuntime.h"

class CProxyClientSocket;
class CProxyServerSocket;
class CProxyConnection;
class CProxyConnectionThread;

class CProxyService : public CProxyRuntime {
  public:
    CProxyService(CProxy& proxy, const ServiceContext& context) : m_proxy(proxy), m_context(context) {}
    ~CProxyService() override;

    CProxy& Proxy() const { return m_proxy; }
    const ServiceContext& Context() const { return m_context; }
    // What its sessions hold; shared with the loops' accepting, which may outlast the service.
    CServiceDescriptors& Descriptors() const { return *m_descriptors; }
    const std::shared_ptr<CServiceDescriptors>& SharedDescriptors() const { return m_descriptors; }

    // Listens by the bind mode; running follows the listening socket. Event 24 or 26 is logged.
    BOOL Start() override;
    // Closes the listening socket, which ends every connection; event 25 when the service ran.
    BOOL Stop() override;
    void OnSchedulerRestart() override;
    void OnSchedulerStop() override;
    void DisconnectConnection(uint32_t connectionId) override;
    void AnnounceConnections() override;

    virtual std::unique_ptr<CProxyListenSocket> CreateListenSocket(const std::string& address, UINT port);
    virtual std::unique_ptr<CProxyClientSocket> CreateClientSocket(CProxyConnection& connection);
    virtual std::unique_ptr<CProxyServerSocket> CreateServerSocket(CProxyConnection& connection);
    virtual CProxyConnectionThread* CreateConnectionThread(CProxyListenSocket& listener);

    // The bind address, the engine-wide address or empty (all addresses), by the bind mode.
    std::string GetListenAddress() const;
    // To the engine's log file named after the service, when the service logs the code. A missing
    // client address becomes the listen address, and an empty one "N/A".
    void LogEvent(std::string client, uint32_t number, int32_t code, const std::string& text) const;
    void LogEventResource(const std::string& client, uint32_t number, int32_t code, uint32_t stringId) const;
    // Event 24 (running) or 26 with "Unable to start proxy server".
    void LogStartResult(BOOL running) const;

  protected:
    // Marks the service stopped; event 25 when it had run.
    void MarkStopped();
    // A service that speaks TLS needs the engine's certificate and key: made once, when neither
    // file exists, and reported.
    void MakeTlsFilesIfMissing() const;

    CProxy& m_proxy;
    ServiceContext m_context;
    const std::shared_ptr<CServiceDescriptors> m_descriptors = std::make_shared<CServiceDescriptors>();
    std::unique_ptr<CProxyListenSocket> m_listenSocket;
};
