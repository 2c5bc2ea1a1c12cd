// One RTSP request or reply, parsed as an HTTP header with the RTSP marker: the request line, URL,
// host and port read as for HTTP, an rtsp:// URL without a port meaning 554; and its CSeq.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shared/records/HttpHeader.h"

class CRtspHeader : public CHttpHeader {
    DECLARE_SERIAL(CRtspHeader)
  public:
    static constexpr int32_t kSchema = 1;
    static constexpr int32_t kDefaultPort = 554;
    static constexpr std::string_view kMarker = " RTSP/";

    CRtspHeader() = default;
    explicit CRtspHeader(std::string_view text);

    void Serialize(CArchive& ar) override;

    int32_t m_cseqLength = 0;
    std::string m_cseq;
};

// The value of the "CSeq:" line; false when there is none.
bool GetCSeqHeader(std::string_view text, std::string* value);
