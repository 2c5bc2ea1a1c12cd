/*
 * Stores the resolved address before setting the event that frees its waiter.
 */
#include "engine/services/ResolveIpThread.h"

#include "shared/socketcore/SocketHooks.h"

BOOL CResolveIpThread::InitInstance() {
    *m_address = ResolveSocketHost(m_host);
    m_done->SetEvent();
    return FALSE;
}
