// The RTSP proxy's record: nothing beyond the service base.
#pragma once

#include <cstdint>
#include <string>

#include "shared/records/Proxy.h"

class CRtspProxy : public CProxy {
    DECLARE_SERIAL(CRtspProxy)
  public:
    static constexpr uint32_t kSchema = 1;

    CRtspProxy();

    void Serialize(CArchive& ar) override;
    std::string GetDefaultName() const override;
};
