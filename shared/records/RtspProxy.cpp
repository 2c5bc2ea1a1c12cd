/*
 * Gives a new RTSP proxy record port 554 and its name from the string table; its image is the
 * base's plus a schema word.
 */
#include "shared/records/RtspProxy.h"

#include "shared/records/ArchiveExchange.h"
#include "shared/records/ProxyStrings.h"

IMPLEMENT_SERIAL(CRtspProxy, CProxy, 1)

CRtspProxy::CRtspProxy() {
    m_port = 554;
    m_name = GetDefaultName();
}

std::string CRtspProxy::GetDefaultName() const {
    return LoadProxyString(IDS_RTSP_PROXY_NAME);
}

void CRtspProxy::Serialize(CArchive& ar) {
    CProxy::Serialize(ar);
    uint32_t schema = kSchema;
    Exchange(ar, schema);
}
