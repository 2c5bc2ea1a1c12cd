/*
 * Stands for a UDP sender in the steps a connected client goes through. SetSender has to come
 * before OnConnect, which checks access and then writes the sender's address and port into the
 * record. OnConnect returns nothing, so the caller learns of a refusal from IsAborted.
 */
#include "engine/services/UDPMapClientSocket.h"

#include "engine/services/ProxyConnection.h"
#include "engine/services/ProxyService.h"
#include "platform/Format.h"
#include "shared/records/MapProxy.h"
#include "shared/records/ProxyStrings.h"
#include "shared/socketcore/SocketErrors.h"

void CUDPMapClientSocket::SetSender(const std::string& address, UINT port) {
    m_address = address;
    m_port = port;
    m_hasSender = true;
}

void CUDPMapClientSocket::NameRecord(CHttpHeader& record) const {
    record.m_scheme = LoadProxyString(IDS_UDP_MAPPING_SCHEME);
    record.m_method = LoadProxyString(IDS_MAPPING);
}

void CUDPMapClientSocket::OnConnect(int error) {
    if (error != 0) {
        Abort(error);
        return;
    }
    if (!m_connection || !CheckAccess(TRUE)) {
        Abort(WSAECONNREFUSED);
        return;
    }
    if (!m_connection->GetServerSocket()) return;
    auto& map = static_cast<CMapProxy&>(m_service->Proxy());
    CHttpHeader& record = m_connection->GetHeader();
    // NameRecord is virtual: a derived socket can show other texts while the rest of the record
    // stays the same.
    NameRecord(record);
    record.m_host = {1, Format("%s:%d", map.m_remoteHost.c_str(), map.m_remotePort)};
    record.m_builtFromText = 1;
    record.m_cacheValues[2] = 1;
    record.m_clientAddress = Format("%s:%u", m_address.c_str(), m_port);
    m_connection->OnConnectionOpened();
}
