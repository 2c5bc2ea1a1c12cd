// One traffic sample of the Internet link, as monitor programs receive it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Time.h"
#include "shared/records/IcsStats.h"

class CDunPerf : public CDVObject {
    DECLARE_SERIAL(CDunPerf)
  public:
    // Schema 2 added the route age.
    static constexpr uint32_t kSchema = 2;

    // Counters 0, both times now.
    CDunPerf();
    CDunPerf(const CDunPerf& source) : CDVObject() { CopyFrom(source); }

    void Serialize(CArchive& ar) override;

    int32_t m_bytesReceived = 0;  // since the link came up
    int32_t m_bytesSent = 0;
    int32_t m_connectSpeed = 0;
    CTime m_connectTime;  // when the link came up
    CTime m_sampleTime;
    std::string m_connectionName;
    // Seconds since the default route appeared when the interface table gave the counters, else 0.
    int32_t m_routeAge = 0;
    CIcsStats m_icsStats;
};
