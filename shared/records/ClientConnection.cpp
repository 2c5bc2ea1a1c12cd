/*
 * Saves and loads one client entry, its fields in the same fixed order both ways. An image of
 * schema 1 ends after the login time; the user name, user text and assumed flag then keep the
 * values they had.
 */
#include "shared/records/ClientConnection.h"

IMPLEMENT_SERIAL(CClientConnection, CDVObject, 1)

void CClientConnection::Serialize(CArchive& ar) {
    CDVObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kSchema << m_clientAddress << m_serverAddress << m_currentServer << m_key << m_lastActivity
           << m_firstSeen << m_reserved << m_loadTextOnly << m_prefetchFlag << m_schedulerFlag << m_loginTime
           << m_userName << m_userText << m_assumed;
        return;
    }
    uint32_t schema;
    ar >> schema >> m_clientAddress >> m_serverAddress >> m_currentServer >> m_key >> m_lastActivity >>
        m_firstSeen >> m_reserved >> m_loadTextOnly >> m_prefetchFlag >> m_schedulerFlag >> m_loginTime;
    if (schema >= 2) ar >> m_userName >> m_userText >> m_assumed;
}
