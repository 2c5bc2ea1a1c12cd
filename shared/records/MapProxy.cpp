/*
 * Gives a port mapping its starting settings, its image and its checks; the image is the base
 * service's, then a schema, the remote port and the remote host.
 */
#include "shared/records/MapProxy.h"

#include "shared/records/ArchiveExchange.h"
#include "shared/records/DottedAddress.h"
#include "shared/records/ProxyStrings.h"

IMPLEMENT_DYNAMIC(CMapProxy, CProxy)

CMapProxy::CMapProxy(int32_t port, int32_t lastPort, int32_t idleTimeOutOn, uint32_t nameId)
    : m_remotePort(port), m_nameId(nameId) {
    m_port = port;
    m_lastPort = lastPort;
    m_idleTimeOutOn = idleTimeOutOn;
    // The call resolves to this class's version even while a derived object is being built, and it
    // needs m_nameId, which the initialiser list has set.
    m_name = GetDefaultName();
}

std::string CMapProxy::GetDefaultName() const {
    return LoadProxyString(m_nameId);
}

void CMapProxy::Serialize(CArchive& ar) {
    CProxy::Serialize(ar);
    uint32_t schema = kMapSchema;
    Exchange(ar, schema, m_remotePort, m_remoteHost);
}

bool CMapProxy::IsValid() const {
    if (!CProxy::IsValid()) return false;
    if (m_remoteHost.empty()) return m_remotePort == 0 || IsPortNumber(m_remotePort);
    return IsHostText(m_remoteHost) && IsPortNumber(m_remotePort);
}

// Local ports 8000 to 8010 onto remote port 9000 make 9000 + 10 = 9010 the port tested; the first
// remote port is left to IsValid.
bool CMapProxy::IsValidRange() const {
    if (!IsPortNumber(m_lastPort)) return false;
    // A range that ends below its first port is kept and never runs.
    return m_lastPort < m_port || m_remoteHost.empty() || IsPortNumber(m_remotePort + (m_lastPort - m_port));
}
