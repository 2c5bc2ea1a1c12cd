/*
 * Runs a port range as single mappings that run together or not at all: Start builds one per port,
 * and a failure at any port stops those already started.
 */
#include "engine/services/RangeMapService.h"

#include "shared/records/LogEvent.h"

CRangeMapService::~CRangeMapService() {
    StopMappings();
}

void CRangeMapService::StopMappings() {
    for (auto& mapping : m_mappings)
        mapping->Stop();
    m_mappings.clear();
}

BOOL CRangeMapService::Start() {
    // A repeated Start would otherwise add new mappings beside the old ones.
    StopMappings();
    if (!m_proxy.m_enabled) {
        Stop();
        return FALSE;
    }
    auto& range = static_cast<CMapProxy&>(m_proxy);
    // Stays false when m_lastPort is below m_port, so an empty range fails to start.
    bool allRan = false;
    for (int32_t port = range.m_port; port <= range.m_lastPort; ++port) {
        std::unique_ptr<CMapProxy> single = m_makeSingle();
        single->Assign(range);
        single->m_port = port;
        // Keeps the offset: with m_port 8000 and m_remotePort 9000, local port 8003 maps to 9003.
        single->m_remotePort = range.m_remotePort + (port - range.m_port);
        allRan = single->Start() != FALSE;
        // The failed mapping never enters m_mappings; `single` destroys it here, and Stop below
        // ends the earlier ones.
        if (!allRan) break;
        m_mappings.push_back(std::move(single));
    }
    if (!allRan) {
        LogStartResult(FALSE);
        Stop();
        return FALSE;
    }
    m_proxy.m_running = m_proxy.m_wasRunning = 1;
    LogStartResult(TRUE);
    return TRUE;
}

BOOL CRangeMapService::Stop() {
    StopMappings();
    MarkStopped();
    return TRUE;
}

void CRangeMapService::DisconnectConnection(uint32_t connectionId) {
    for (auto& mapping : m_mappings)
        mapping->DisconnectConnection(connectionId);
}

void CRangeMapService::AnnounceConnections() {
    for (auto& mapping : m_mappings)
        mapping->AnnounceConnections();
}
