// One entry of an IP-mask list: a first and a second dotted address that bound, octet by octet, the
// client addresses the entry admits.
#pragma once

#include <cstdint>
#include <string>

#include "shared/records/DVObject.h"

class CIPMask : public CDVObject {
    DECLARE_SERIAL(CIPMask)
  public:
    static constexpr uint32_t kSchema = 2;

    CIPMask() = default;
    CIPMask(std::string first, std::string second);
    CIPMask(const CIPMask& source) : CDVObject() { CopyFrom(source); }

    void Serialize(CArchive& ar) override;
    // Both texts are dotted addresses.
    bool IsValid() const override;

    // Every octet of `address` (host order) lies between the first address's octet and the larger
    // of the two addresses' octets. False when either text is not a dotted address.
    bool Admits(uint32_t address) const;

    std::string m_firstAddress;
    std::string m_secondAddress;
};
