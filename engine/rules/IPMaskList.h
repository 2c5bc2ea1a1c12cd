// Which client addresses may use the engine: the engine-wide list kept in ".IPMasks", and the
// lists that proxy services embed in their own images (no file). An empty list admits everybody; a
// local address always passes. A missing or bad file gives the private ranges.
#pragma once

#include <cstdint>
#include <string>

#include "shared/records/AddressRangeList.h"
#include "shared/records/IPMask.h"

class CIPMaskList : public CAddressRangeList<CIPMask> {
  public:
    // A service's list: no file.
    CIPMaskList() : CIPMaskList(std::string()) {}
    explicit CIPMaskList(std::string fileName);

    // The admission test for an address text; `isLocal` receives the local-address answer.
    bool IsAllowed(const std::string& address, bool* isLocal = nullptr) const;

    // The last file error's cause, 0 when none.
    int32_t GetStatus() const { return LastFileError(); }
    using CAddressRangeList<CIPMask>::LastSaveStored;
};
