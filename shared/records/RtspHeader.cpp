/*
 * Adds the RTSP port default and the CSeq to the HTTP header parse, and appends its own schema
 * word to the base image.
 */
#include "shared/records/RtspHeader.h"

#include "shared/records/ArchiveExchange.h"
#include "shared/records/HttpHeaderText.h"

IMPLEMENT_SERIAL(CRtspHeader, CHttpHeader, 1)

CRtspHeader::CRtspHeader(std::string_view text) : CHttpHeader(text, kMarker) {
    m_port = http::GetRequestPort(text, kMarker, kDefaultPort);
    // Without a CSeq line the length stays 0.
    if (GetCSeqHeader(text, &m_cseq)) m_cseqLength = static_cast<int32_t>(m_cseq.size());
}

void CRtspHeader::Serialize(CArchive& ar) {
    CHttpHeader::Serialize(ar);
    int32_t schema = kSchema;
    Exchange(ar, schema);
}

bool GetCSeqHeader(std::string_view text, std::string* value) {
    return http::GetHeaderValue("CSeq:", text, value);
}
