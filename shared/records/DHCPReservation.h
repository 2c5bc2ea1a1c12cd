// An address that a DHCP scope keeps for one client, known by its host name or hardware address.
// Its image is the one the configuration program writes.
#pragma once

#include <cstdint>
#include <string>

#include "shared/records/DHCPOptions.h"

class CDHCPReservation : public CDVObject {
    DECLARE_SERIAL(CDHCPReservation)
  public:
    static constexpr uint32_t kSchema = 2;

    CDHCPReservation() = default;
    CDHCPReservation(const CDHCPReservation& source) : CDVObject() { CopyFrom(source); }

    void Serialize(CArchive& ar) override;
    // The reserved address is a dotted address, or not filled in yet.
    bool IsValid() const override;

    std::string m_address;
    int32_t m_matchByName = 0;
    // A host name, or a hardware address as hex digits.
    std::string m_clientKey;
    CDHCPOptions m_options;
};
