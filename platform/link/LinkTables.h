// The machine's interface, address and route tables as the link code reads them: routes in the
// kernel's order from /proc/net/route, byte counters from /proc/net/dev, speeds from the device's
// ethtool link settings, addresses from getifaddrs. Not /sys/class/net: inside a network namespace
// made with `unshare -n` it still shows the machine's own interfaces.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct RouteRow {
    std::string interface;
    uint32_t destination = 0;  // network order, as the kernel prints it
    uint32_t mask = 0;
    uint32_t flags = 0;  // RTF_*
    uint32_t metric = 0;
};

struct CounterRow {
    std::string interface;
    uint64_t receivedOctets = 0;
    uint64_t sentOctets = 0;
};

struct AddressRow {
    std::string interface;
    uint32_t address = 0;  // network order
    uint32_t mask = 0;
};

// The parsers of the kernel's texts; a line they cannot read is skipped.
std::vector<RouteRow> ParseProcNetRoute(std::string_view text);
std::vector<CounterRow> ParseProcNetDev(std::string_view text);

class ILinkTables {
  public:
    virtual ~ILinkTables() = default;
    // False when the route table cannot be read at all.
    virtual bool ReadRoutes(std::vector<RouteRow>& routes) = 0;
    virtual std::vector<CounterRow> ReadCounters() = 0;
    virtual std::vector<AddressRow> ReadAddresses() = 0;
    // Bits per second; 0 when unknown.
    virtual uint64_t ReadSpeed(const std::string& interface) = 0;
};

// The running system, or a fixture tree standing for /proc (`procRoot` holds net/route and
// net/dev) with addresses and speeds from the given readers.
class SystemLinkTables final : public ILinkTables {
  public:
    SystemLinkTables() = default;
    SystemLinkTables(std::string procRoot, std::function<std::vector<AddressRow>()> addresses,
                     std::function<uint64_t(const std::string&)> speed)
        : m_procRoot(std::move(procRoot)), m_addresses(std::move(addresses)), m_speed(std::move(speed)) {}

    bool ReadRoutes(std::vector<RouteRow>& routes) override;
    std::vector<CounterRow> ReadCounters() override;
    std::vector<AddressRow> ReadAddresses() override;
    uint64_t ReadSpeed(const std::string& interface) override;

  private:
    std::string m_procRoot = "/proc";
    std::function<std::vector<AddressRow>()> m_addresses;
    std::function<uint64_t(const std::string&)> m_speed;
};
