// A single UDP port mapping: the datagrams of each sender are relayed to the remote host and port, and the
// answers back to that sender.
#pragma once

#include "shared/records/MapProxy.h"
#include "shared/records/ProxyStrings.h"

class CUDPMapProxy : public CMapProxy {
    DECLARE_SERIAL(CUDPMapProxy)
  public:
    CUDPMapProxy() : CMapProxy(4000, 0, 1, IDS_UDP_MAPPING_NAME) {}

    Traits GetTraits() const override { return {1, 1, 1, 0, 0, 0}; }
};
