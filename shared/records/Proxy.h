// The base record of every proxy service: its settings as the data file and the configuration
// protocol carry them, and the hooks by which the engine runs it. What a service does while it runs
// lives in its runtime (ProxyRuntime.h), so that programs that only edit services need no sockets.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shared/records/DVObject.h"
#include "shared/records/ProxyRuntime.h"
#include "shared/records/UsersAndGroups.h"

class CProxy : public CDVObject {
    DECLARE_SERIAL(CProxy)
  public:
    static constexpr uint32_t kSchema = 11;
    static constexpr int32_t kBindOwnAddress = 1;
    static constexpr int32_t kBindEngineAddress = 2;
    // The eleven event switches, in image order.
    static constexpr size_t kEventSwitches = 11;
    using Traits = std::array<BOOL, 6>;

    CProxy();
    ~CProxy() override;

    void Serialize(CArchive& ar) override;
    // A port to listen on, a last port in range, an address text (or none) to bind to, and a
    // time-out that is not negative.
    bool IsValid() const override;
    // Takes every setting of `source` through its image, the identity included.
    virtual CProxy& Assign(const CProxy& source);
    // What the configuration program reads to choose the pages and icon of the settings dialog.
    virtual Traits GetTraits() const { return {1, 1, 1, 0, 0, 0}; }
    // The name a new service of this class gets.
    virtual std::string GetDefaultName() const { return std::string(); }

    // Forwarded to the runtime; without one nothing starts.
    BOOL Start();
    BOOL Stop();
    void OnSchedulerRestart();
    void OnSchedulerStop();
    void DisconnectConnection(uint32_t connectionId);
    void AnnounceConnections();
    CProxyRuntime* GetRuntime();

    BOOL IsEventLogged(int32_t code) const;
    // The address the service listens on, by its bind mode: its own, the engine-wide one or all
    // addresses (empty).
    std::string GetListenAddress(const std::string& engineAddress) const;

    std::string m_name;
    std::string m_description;
    std::string m_bindAddress;
    std::vector<std::string> m_hostAddresses;  // filled for the image only
    int32_t m_port = 0;
    int32_t m_lastPort = 0;
    int32_t m_bindMode = kBindEngineAddress;
    int32_t m_enabled = 1;
    int32_t m_running = 0;
    int32_t m_wasRunning = 0;
    int32_t m_idleTimeOutOn = 0;
    int32_t m_sslToServers = 0;
    int32_t m_sslToClients = 0;
    int32_t m_siteRules = 1;
    int32_t m_idleTimeOut = 60000;  // ms
    CUsersAndGroups m_users{1};
    int32_t m_ownIpMasksOn = 0;
    // The service's own admission list (the engine's IP-mask list class).
    std::unique_ptr<CObject> m_ipMasks = MakeIpMaskList();
    int32_t m_usesInternetLink = 1;
    int32_t m_logEvents = 0;
    std::array<int32_t, kEventSwitches> m_eventSwitches{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

  private:
    void RefreshHostAddresses();

    std::unique_ptr<CProxyRuntime> m_runtime;
};
