// The engine's proxy services: loaded from and saved to the ".Proxies" data file (with the default
// services made on first start), started and stopped together, and changed one by one on behalf of
// configuration programs.
//
// Every operation holds the collection's lock while it reads or changes the list or a record.
// Services are started and stopped outside it: stopping waits for the service's connection
// threads, which may ask the collection for something meanwhile.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Sync.h"
#include "shared/records/DVObject.h"
#include "shared/records/OrderedSave.h"
#include "shared/records/Proxy.h"

class CEngineSettings;
class CMachineIdentity;
class IAccess;
class ISettings;

class CProxies : public CDVObject {
    DECLARE_SERIAL(CProxies)
  public:
    static constexpr uint32_t kSchema = 1;
    // Sends a service to configuration programs with a code and '+'; empty while none are served.
    using Notifier = std::function<void(const CProxy& proxy, uint32_t code)>;

    // What the collection reads of the engine: the first-start switches, the computer (for the
    // default services), the engine-wide listen address and IP masks (for the DNS server a DHCP
    // client is told of).
    struct Engine {
        CEngineSettings& settings;
        const CMachineIdentity& machine;
        const ISettings& services;
        const IAccess& access;
    };

    CProxies() = default;
    // Loads the file, making the default services when there is none.
    CProxies(std::string fileName, const Engine& engine);
    // Stops every service, then deletes them.
    ~CProxies() override;

    void Serialize(CArchive& ar) override;
    bool Load();
    bool Save();
    void SetNotifier(Notifier notifier);

    // Each change saves the file. Add and update start the service.
    bool AddProxy(std::unique_ptr<CProxy> proxy);
    // The service with the received record's identity takes its settings and restarts; `changed`
    // gives it back. False when no service has that identity.
    bool UpdateProxy(const CProxy& received, CProxy** changed = nullptr);
    bool RemoveProxy(const CProxy& received, uint32_t& id);
    CProxy* FindById(uint32_t id, int* index = nullptr) const;

    // Start and restart return the names of the enabled services left not running.
    std::vector<std::string> StartAll();
    void StopAll();
    std::vector<std::string> RestartAll();
    // The services that listen on the engine-wide address and run: after that address changed.
    void RestartEngineBoundProxies();
    void OnSchedulerRestart();
    void OnSchedulerStop();
    void DisconnectConnection(uint32_t connectionId);
    // Every service's connections announce their active requests again.
    void AnnounceConnections();
    // Every service with its class's added code; a DHCP server leaves its leases out meanwhile.
    void SendAllToClient(const std::function<void(const CProxy& proxy, uint32_t code)>& send);
    void RenameUser(const std::string& oldName, const std::string& newName);
    void RenameGroup(const std::string& oldName, const std::string& newName);
    // The first running HTTP service.
    bool GetWWWProxyAddress(int32_t& bindMode, std::string& bindAddress, int32_t& port) const;
    void GetNamesOfClass(const CRuntimeClass* cls, std::vector<std::string>& names) const;
    // A running service listens on the port (a range mapping on any port of its range).
    bool IsServedPort(UINT port) const;
    // The host name of a running DHCP service's lease of the address (host order), empty when none.
    std::string FindDHCPClient(uint32_t address) const;
    // The address of a running DNS proxy that admits `client` (dotted, subnet `mask` dotted) for a
    // DHCP service to offer: its listen address, or `ownAddress` when it listens on every address.
    // Empty when none does.
    std::string FindDNSServerFor(const std::string& client, const std::string& mask,
                                 const std::string& ownAddress) const;

    // The configuration protocol's codes of a service's class; 0 for a class without them.
    static uint32_t GetChangedCode(const CProxy& proxy);
    static uint32_t GetAddedCode(const CProxy& proxy);

    int32_t GetFailed() const { return m_failed; }
    size_t GetCount() const;
    // The services in order (under the lock).
    void ForEach(const std::function<void(CProxy& proxy)>& fn) const;

  private:
    void CreateDefaults(CDeferredCalls& after);
    // Under the lock, with `after` declared before it: the image now, written when `after` runs
    // (its outcome to `saved`, when given).
    void SaveAfter(CDeferredCalls& after, bool* saved = nullptr);
    std::vector<CProxy*> Snapshot() const;
    // Runs start or stop on each, telling configuration programs of those whose state changed.
    std::vector<std::string> RunOnEach(const std::vector<CProxy*>& proxies, bool stop, bool start);
    void NotifyChanged(const CProxy& proxy);
    // Renames in every service's selection; the changed ones go to configuration programs.
    void Rename(bool (CUsersAndGroups::*rename)(const std::string&, const std::string&),
                const std::string& oldName, const std::string& newName);
    void LogChanged(CProxy& proxy);

    COrderedSave m_file{std::string()};
    std::optional<Engine> m_engine;
    std::atomic<int32_t> m_failed{0};
    bool m_serializeMembers = false;
    std::vector<std::unique_ptr<CProxy>> m_proxies;
    mutable CCriticalSection m_lock;
    Notifier m_notifier;
};
