// One range of client addresses admitted to the monitor server, kept in the monitor engine's range
// file and sent to monitor programs.
#pragma once

#include <cstdint>
#include <string>

#include "shared/records/DVObject.h"

class CIpRange : public CDVObject {
    DECLARE_SERIAL(CIpRange)
  public:
    static constexpr uint32_t kSchema = 1;

    CIpRange() = default;
    CIpRange(std::string first, std::string last);
    CIpRange(const CIpRange& source) : CDVObject() { CopyFrom(source); }

    void Serialize(CArchive& ar) override;
    // Both ends are dotted addresses: a range from a monitor program or a file is refused otherwise.
    bool IsValid() const override;
    // Whether the range admits the address (host order), comparing octet by octet.
    bool Admits(uint32_t address) const;

    std::string m_lastAddress;  // the image holds the upper end first
    std::string m_firstAddress;
};
