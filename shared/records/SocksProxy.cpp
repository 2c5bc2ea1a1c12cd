/*
 * Fills in the SOCKS proxy's defaults and archives its record, scrambling the user name and
 * password on the way out and reversing that on the way in.
 */
#include "shared/records/SocksProxy.h"

#include "shared/records/PasswordScrambler.h"
#include "shared/records/ProxyStrings.h"

IMPLEMENT_SERIAL(CSocksProxy, CProxy, 1)

CSocksProxy::CSocksProxy() {
    m_port = 1080;
    // Inside the constructor this call reaches this class's own version, even while a further
    // derived object is being built.
    m_name = m_description = GetDefaultName();
}

std::string CSocksProxy::GetDefaultName() const {
    return LoadProxyString(IDS_SOCKS_PROXY_NAME);
}

void CSocksProxy::Serialize(CArchive& ar) {
    CProxy::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kSchema << ScramblePassword(kPasswordKey, m_userName)
           << ScramblePassword(kPasswordKey, m_password) << m_authMethod << m_checkSocks4UserId
           << m_useEngineUsers;
        return;
    }
    uint32_t schema;
    std::string user, password;
    ar >> schema >> user >> password >> m_authMethod >> m_checkSocks4UserId;
    m_userName = UnscramblePassword(kPasswordKey, user);
    m_password = UnscramblePassword(kPasswordKey, password);
    // Schema 1 images end before this flag, which then keeps its present value.
    if (schema >= 2) ar >> m_useEngineUsers;
}
