/*
 * Gives the FTP service its defaults and stores its settings behind the port mapping's own image.
 * User name and password are scrambled on storing and restored on loading with the same key, so a
 * changed key would make existing images unreadable.
 */
#include "shared/records/FTPProxy.h"

#include <string_view>

#include "shared/records/PasswordScrambler.h"
#include "shared/records/ProxyStrings.h"

IMPLEMENT_SERIAL(CFTPProxy, CTCPMapProxy, 1)

namespace {
constexpr std::string_view kKey = std::string_view(CFTPProxy::kPasswordKey).substr(0, 16);
}  // namespace

CFTPProxy::CFTPProxy() {
    m_port = m_remotePort = 21;
    // A virtual call in a constructor reaches this class's version, even when a subclass is being
    // built.
    m_name = m_description = GetDefaultName();
}

std::string CFTPProxy::GetDefaultName() const {
    return LoadProxyString(IDS_FTP_PROXY_NAME);
}

void CFTPProxy::Serialize(CArchive& ar) {
    CTCPMapProxy::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kSchema << m_separator << m_useDefaultServer << ScramblePassword(kKey, m_userName)
           << ScramblePassword(kKey, m_password) << m_useEngineUsers;
        return;
    }
    uint32_t schema;
    std::string user, password;
    ar >> schema >> m_separator >> m_useDefaultServer >> user >> password;
    m_userName = UnscramblePassword(kKey, user);
    m_password = UnscramblePassword(kKey, password);
    // Schema 1 images end before this value.
    if (schema >= 2) ar >> m_useEngineUsers;
}
