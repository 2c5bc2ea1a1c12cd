// A single TCP port mapping: every connection to the local port is relayed to the remote host and port.
#pragma once

#include "shared/records/MapProxy.h"
#include "shared/records/ProxyStrings.h"

class CTCPMapProxy : public CMapProxy {
    DECLARE_SERIAL(CTCPMapProxy)
  public:
    CTCPMapProxy() : CMapProxy(25, 0, 0, IDS_TCP_MAPPING_NAME) {}

    Traits GetTraits() const override { return {1, 1, 1, 0, 0, 1}; }
};
