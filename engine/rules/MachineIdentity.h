// What the engine knows of the computer it runs on: its name and address, its own addresses, which
// of them face the Internet (those on the interface of the default route), and the DNS servers the
// computer is set up to use.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CMachineIdentity {
  public:
    struct InterfaceAddress {
        std::string interface;
        std::string address;  // dotted
        bool loopback = false;
    };
    // Where the facts come from; tests give their own.
    struct Sources {
        std::function<std::vector<InterfaceAddress>()> addresses;  // IPv4 of every interface that is up
        std::function<std::string()> routeTable;                   // as /proc/net/route reads
        std::function<std::string()> resolverConf;                 // as /etc/resolv.conf reads
        std::function<std::string()> hostName;
        std::function<std::string(const std::string& host)> resolve;  // dotted, empty when unknown
        // Whether the interfaces or their addresses may have changed since the last call; none: always.
        std::function<bool()> addressesChanged;
    };
    static Sources SystemSources();

    explicit CMachineIdentity(Sources sources = SystemSources());
    // The computer this process runs on, from the system's sources: one for the whole process.
    static CMachineIdentity& ThisMachine();

    // The whole host name and its address; "localhost" and "127.0.0.1" when either is unknown.
    void FindComputerIdentity();
    const std::string& GetComputerName() const { return m_computerName; }
    const std::string& GetComputerAddress() const { return m_computerAddress; }

    // The machine's own addresses, loopback excluded, in the system's order; with `lanFirst` every
    // address off the default route's interface is put in front.
    std::vector<std::string> GetLocalAddresses(bool lanFirst) const;
    // Every 127.x.x.x address and every own address (as first listed).
    bool IsLocalAddress(std::string_view address) const;
    // 127.0.0.0/8 and 0.0.0.0/8: a connection to these never leaves the machine.
    static bool StaysOnMachine(std::string_view address);
    // 169.254.0.0/16: reached on the machine's own links only, where its clouds' metadata services
    // answer.
    static bool IsLinkLocal(std::string_view address);
    // An address that stays on the machine or one its interfaces have now: unlike IsLocalAddress,
    // an interface that came up after the first look counts.
    bool IsOwnAddressNow(std::string_view address) const;
    // On the interface that carries the default route.
    bool IsExternalAddress(std::string_view address) const;
    // Each configured DNS server once, in order.
    std::vector<std::string> GetDnsServers() const;

    // The interface of the default route with the lowest metric; empty when there is none.
    static std::string DefaultRouteInterface(std::string_view routeTable);
    // The IPv4 "nameserver" entries, each once.
    static std::vector<std::string> ParseNameServers(std::string_view resolverConf);

  private:
    Sources m_sources;
    std::string m_computerName = "localhost";
    std::string m_computerAddress = "127.0.0.1";
    mutable std::once_flag m_ownAddressesOnce;
    mutable std::vector<std::string> m_ownAddresses;
    // What IsOwnAddressNow compares with: read again whenever the addresses may have changed.
    mutable std::mutex m_currentLock;
    mutable std::optional<std::vector<InterfaceAddress>> m_current;
};
