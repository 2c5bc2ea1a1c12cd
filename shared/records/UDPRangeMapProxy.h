// A run of consecutive UDP ports mapped to a run of remote ports; it runs as one single mapping per port.
#pragma once

#include "shared/records/MapProxy.h"
#include "shared/records/ProxyStrings.h"

class CUDPRangeMapProxy : public CMapProxy {
    DECLARE_SERIAL(CUDPRangeMapProxy)
  public:
    CUDPRangeMapProxy() : CMapProxy(4000, 4000, 1, IDS_UDP_RANGE_MAPPING_NAME) {}

    bool IsValid() const override { return CMapProxy::IsValid() && IsValidRange(); }
    Traits GetTraits() const override { return {1, 1, 1, 0, 1, 0}; }
};
