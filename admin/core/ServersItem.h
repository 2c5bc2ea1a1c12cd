// The Servers node: the engine's proxy services of the twelve classes, its host addresses and its
// DNS servers.
#pragma once

#include <functional>
#include <memory>

#include "admin/core/DVMachineItem.h"

class CProxy;
struct ProxyClass;

// What the add and change loops ask of the windows.
struct ProxyDialogRun {
    // The settings dialog on the copy; true on OK.
    std::function<bool(CProxy&)> edit;
    // Tells the user that another service has the name (323).
    std::function<void()> nameTaken;
    // The next dialog opens on its first page.
    std::function<void()> forgetPage;
};

class CDVServers : public CDVMachineItem {
  public:
    explicit CDVServers(CServerConnection* connection);
    // When the list is still to be asked for: empties the addresses and DNS servers and sends 84,
    // 100 and then 76.
    void Refresh() override;
    void OnMessage(const CDVMessage& message) override;
    void FillContextMenu(std::vector<CPopupMenuItem>& menu) const override;
    bool CanCreateNew() const override { return true; }

    const std::vector<std::string>& HostAddresses() const { return m_hostAddresses; }
    const std::vector<std::string>& DnsServers() const { return m_dnsServers; }
    // A name no other service has (compared without case): the name, else "%s %d" from 1.
    std::string UniqueName(const std::string& name) const;
    // Whether a service of another identity has the name (without case).
    bool NameTaken(const std::string& name, uint32_t identity) const;
    // A new service before its dialog runs: a unique name, and the engine's host addresses when it
    // has none.
    void PrepareNewProxy(CProxy& proxy) const;
    // The DHCP service goes without leases: its image carries a 0 where the engine keeps them.
    bool SendProxy(const CDVObject& proxy, int32_t code);
    // A service of the class with its default values; a DNS service asks the first DNS server the
    // engine named.
    std::unique_ptr<CProxy> NewProxy(const ProxyClass& cls) const;
    // Prepares the new service and runs the loop below with the class's add code.
    bool AddProxy(CProxy& proxy, const ProxyDialogRun& run);
    // Runs the dialog until OK with a name no other service has, or Cancel; then sends the copy with
    // `code`. True when it was sent.
    bool EditProxy(CProxy& proxy, int32_t code, const ProxyDialogRun& run);

  private:
    std::vector<std::string> m_hostAddresses;
    std::vector<std::string> m_dnsServers;
};
