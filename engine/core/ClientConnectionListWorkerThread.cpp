#include "engine/core/ClientConnectionListWorkerThread.h"

#include "engine/core/ClientConnectionList.h"

CClientConnectionListWorkerThread::CClientConnectionListWorkerThread(CClientConnectionList& list)
    : m_list(list) {
    m_bAutoDelete = FALSE;  // the list deletes it once its exit event is set
}

int CClientConnectionListWorkerThread::Run() {
    while (m_running) {
        DWORD wait = m_list.RemoveIdleClients();
        if (m_running) m_wake.Lock(wait);
    }
    return ExitInstance();
}

void CClientConnectionListWorkerThread::Stop() {
    m_running = false;
    m_wake.SetEvent();
}
