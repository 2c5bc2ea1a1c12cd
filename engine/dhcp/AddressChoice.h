// Which address a DHCP client gets, and with what lease, from a service's scopes, reservations and
// leases. The caller holds the service record's lock. Addresses are host-order numbers here.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "shared/records/DHCPOptions.h"

class CDHCPProxy;
class CDHCPRequest;

namespace dhcp {

// The interface a service serves: its own address and its subnet mask.
struct ServedNet {
    uint32_t address = 0;
    uint32_t mask = 0;
};

struct Grant {
    uint32_t address = 0;
    uint32_t mask = 0;
    uint32_t leaseSeconds = 0xFFFFFFFF;
    bool offerDns = false;
    // What the reply carries beyond the server's own options.
    std::shared_ptr<const CDHCPOptions> options;
};

// Where a search for a free address goes on after a candidate answered the echo.
struct Cursor {
    size_t scope = 0;
    uint64_t next = 0;  // 0: from the scope's first address
    bool started = false;
};

class CAddressChoice {
  public:
    CAddressChoice(CDHCPProxy& proxy, ServedNet served) : m_proxy(proxy), m_served(served) {}

    // The address the client's reservation keeps, when one matches and its scope does not exclude it.
    std::optional<Grant> Reserved(const CDHCPRequest& request) const;
    // The next address, from the cursor on, that no exclusion, reservation, lease or `held` entry
    // blocks; it still needs its echo test.
    std::optional<Grant> NextCandidate(Cursor& cursor, const std::set<uint32_t>& held) const;
    // Whether the client may have this address without a search: its reservation names it, or no
    // scope excludes or keeps it and it lies in a scope's range (or, with `inSubnet`, anywhere in
    // the served subnet, offering DNS only when no scope is in use). Leases are the caller's test.
    std::optional<Grant> Confirm(const CDHCPRequest& request, uint32_t address, bool inSubnet) const;
    // An enabled scope never hands the address out.
    bool Excluded(uint32_t address) const;
    // An unexpired lease of another client holds the address.
    bool LeasedToAnother(uint32_t address, const std::string& hardware) const;

  private:
    bool Usable(uint32_t address, uint32_t mask) const;
    bool AnyScope() const;
    Grant FromSubnet(uint32_t address, bool offerDns) const;
    std::set<uint32_t> LeasedAddresses() const;

    CDHCPProxy& m_proxy;
    ServedNet m_served;
};

// The options of the most specific level that holds a value, option by option: the reservation's,
// then the scope's, then the service's.
std::shared_ptr<const CDHCPOptions> MergeOptions(const CDHCPOptions* reservation, const CDHCPOptions* scope,
                                                 const CDHCPOptions& global);

}  // namespace dhcp
