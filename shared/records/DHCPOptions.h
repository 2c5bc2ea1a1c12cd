// A set of DHCP options, one per row of the server's option table, at every level that can carry
// options (the service, a scope, a reservation).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "shared/records/DHCPOption.h"

class CDHCPOptions : public CDVObject {
    DECLARE_SERIAL(CDHCPOptions)
  public:
    static constexpr uint32_t kSchema = 1;

    CDHCPOptions();
    CDHCPOptions(const CDHCPOptions& source) : CDHCPOptions() { CopyFrom(source); }

    // Options the table does not know are read and dropped.
    void Serialize(CArchive& ar) override;
    // The option of that number, or null.
    CDHCPOption* Find(uint8_t number);

    std::vector<std::unique_ptr<CDHCPOption>> m_options;
    // The next level's options apply (reservation to scope to service); not in the image.
    int32_t m_useNextLevel = 1;
};
