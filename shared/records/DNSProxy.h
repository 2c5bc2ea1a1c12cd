// The DNS proxy's record: a UDP mapping whose remote host is the DNS server.
#pragma once

#include <cstdint>
#include <string>

#include "shared/records/UDPMapProxy.h"

class CDNSProxy : public CUDPMapProxy {
    DECLARE_SERIAL(CDNSProxy)
  public:
    static constexpr uint32_t kSchema = 1;

    CDNSProxy();

    void Serialize(CArchive& ar) override;
    Traits GetTraits() const override { return {0, 1, 1, 0, 0, 0}; }
    std::string GetDefaultName() const override;
};
