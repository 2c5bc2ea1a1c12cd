// Which interface leads to the Internet, and whether one does: the interface, address and route
// tables read through ILinkTables, reused for 5 s because a full read walks several tables.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/link/LinkClock.h"
#include "platform/link/LinkTables.h"

struct CSnmpInterfaceInfo {
    std::string description;  // the interface's name
    uint32_t address = 0;     // network order
    std::string addressText;
    uint32_t mask = 0;
    std::string maskText;
    // Counters as 32-bit values that wrap, speed in bits per second (capped).
    uint32_t receivedOctets = 0;
    uint32_t sentOctets = 0;
    uint32_t speed = 0;
    uint32_t lastChange = 0;
    uint32_t routeAge = 0;
};

class CSnmpMibReader {
  public:
    static constexpr int64_t kReuseMs = 5000;

    // The running system's tables and the steady clock.
    CSnmpMibReader();
    CSnmpMibReader(std::unique_ptr<ILinkTables> tables, std::shared_ptr<ILinkClock> clock);

    // Usable when the route table can be read.
    bool IsUsable() const { return m_usable; }
    // The interface that carries the first default route; empty when none. An unusable reader
    // answers an empty record: the machine then counts as online. `presenceOnly` asks only whether
    // a default route exists (the record's other fields are then those of the last full read).
    std::optional<CSnmpInterfaceInfo> GetDefaultRouteInterface(bool presenceOnly);
    // Whether a default route's interface has `address` as its first address, routes in order.
    bool IsOnDefaultRouteInterface(const std::string& address);
    // One record per address of the machine (address and mask, interface name).
    std::vector<CSnmpInterfaceInfo> GetAddresses();

    // "%d.%d.%d.%d" of an address in network order.
    static std::string IpAddressToText(uint32_t address);

  private:
    std::optional<AddressRow> FirstAddress(const std::vector<AddressRow>& rows,
                                           const std::string& interface) const;

    std::unique_ptr<ILinkTables> m_tables;
    std::shared_ptr<ILinkClock> m_clock;
    bool m_usable = false;
    std::mutex m_mutex;
    bool m_queried = false;
    int64_t m_lastQueryMs = 0;
    bool m_lastFull = false;
    bool m_lastFoundRoute = false;
    CSnmpInterfaceInfo m_record;
};
