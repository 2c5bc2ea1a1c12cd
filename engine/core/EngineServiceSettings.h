// The settings the services read, from the engine's settings store, its folder, its stop and the
// running services. A part the engine has not made yet (or has let go) answers as absent.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "engine/services/ServiceSettings.h"

class CEngineSettings;
class CProxies;

class CEngineServiceSettings : public ISettings {
  public:
    // The engine's own slots, which it fills on start and empties on stop.
    struct Parts {
        const std::unique_ptr<CEngineSettings>& settings;
        const std::string& hostFolder;
        const std::atomic<bool>& stopping;
        const std::unique_ptr<CProxies>& proxies;
    };

    explicit CEngineServiceSettings(const Parts& parts) : m_parts(parts) {}

    ServiceSettings GetServiceSettings() const override;
    HttpServiceSettings GetHttpSettings() const override;
    const std::string& HostFolder() const override { return m_parts.hostFolder; }
    bool IsStopping() const override { return m_parts.stopping; }
    void SaveServices() override;
    std::string FindDNSServerFor(const std::string& client, const std::string& mask,
                                 const std::string& ownAddress) const override;
    // Configured only with the service's upstream switch on and a name; the same-proxy switch gives
    // every kind the HTTP one; an unknown kind has no name and port 80.
    bool GetUpstreamProxyConfigured(const CWWWProxy& service, int kind) const override;
    std::string GetUpstreamProxyName(const CWWWProxy& service, int kind) const override;
    int32_t GetUpstreamProxyPort(const CWWWProxy& service, int kind) const override;
    bool IsHttpProxyPort(UINT port) const override;

  private:
    Parts m_parts;
};
