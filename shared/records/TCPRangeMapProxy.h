// A run of consecutive TCP ports mapped to a run of remote ports; it runs as one single mapping per port.
#pragma once

#include "shared/records/MapProxy.h"
#include "shared/records/ProxyStrings.h"

class CTCPRangeMapProxy : public CMapProxy {
    DECLARE_SERIAL(CTCPRangeMapProxy)
  public:
    CTCPRangeMapProxy() : CMapProxy(1024, 1024, 0, IDS_TCP_RANGE_MAPPING_NAME) {}

    bool IsValid() const override { return CMapProxy::IsValid() && IsValidRange(); }
    Traits GetTraits() const override { return {1, 1, 1, 0, 1, 0}; }
};
