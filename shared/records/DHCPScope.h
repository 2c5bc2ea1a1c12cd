// A range of LAN addresses that the DHCP server hands out, with the addresses it never hands out,
// the addresses it keeps for known clients, and the lease and options it grants.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shared/records/DHCPOptions.h"
#include "shared/records/DHCPReservation.h"
#include "shared/records/ProxyRuntime.h"

class CDHCPScope : public CDVObject {
    DECLARE_SERIAL(CDHCPScope)
  public:
    static constexpr uint32_t kSchema = 3;

    CDHCPScope() = default;
    CDHCPScope(const CDHCPScope& source) : CDVObject() { CopyFrom(source); }

    void Serialize(CArchive& ar) override;
    // Dotted addresses (or none yet) for the range and the mask, the range in order, and a lease that
    // the 32-bit lease time holds.
    bool IsValid() const override;
    // Seconds, in host order: unlimited, or days, hours and minutes together.
    uint32_t GetLeaseTime() const;

    std::string m_name;
    std::string m_description;
    int32_t m_enabled = 1;
    std::string m_firstAddress;
    std::string m_lastAddress;
    std::string m_subnetMask = "255.255.255.0";
    int32_t m_unlimitedLease = 1;
    int32_t m_leaseDays = 8;
    int32_t m_leaseHours = 0;
    int32_t m_leaseMinutes = 0;
    int32_t m_offerDnsServer = 1;
    // Addresses never handed out (the engine's IP-mask list class).
    std::unique_ptr<CObject> m_exclusions = MakeIpMaskList();
    std::vector<std::unique_ptr<CDHCPReservation>> m_reservations;
    CDHCPOptions m_options;
};
