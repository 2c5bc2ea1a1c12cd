// The client addresses the monitor server admits: ranges kept in the monitor engine's range file,
// changed by monitor programs and the engine's own settings. An empty list admits everybody; a
// missing or bad file gives the loopback and private ranges.
#pragma once

#include <cstdint>
#include <string>

#include "shared/records/AddressRangeList.h"
#include "shared/records/IpRange.h"

class CIpRangeList : public CAddressRangeList<CIpRange> {
  public:
    explicit CIpRangeList(std::string filePath);
    // Saves once more.
    ~CIpRangeList() override;

    // The admission test for a peer's dotted address.
    bool IsAllowed(const std::string& address) const { return Admits(address, false); }

    // The cause of the last load or save failure, 0 when none.
    int32_t GetLastError() const { return LastFileError(); }
};
