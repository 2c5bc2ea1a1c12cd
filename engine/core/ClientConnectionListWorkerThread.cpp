/*
 * Alternates a sweep with a sleep as long as the sweep asked for, until it is stopped.
 */
#include "engine/core/ClientConnectionListWorkerThread.h"

#include <utility>

CClientConnectionListWorkerThread::CClientConnectionListWorkerThread(std::function<uint32_t()> sweep)
    : m_sweep(std::move(sweep)) {
    m_bAutoDelete = FALSE;  // the list deletes it once its exit event is set
}

int CClientConnectionListWorkerThread::Run() {
    while (m_running) {
        DWORD wait = m_sweep();
        if (m_running) m_wake.Lock(wait);
    }
    return ExitInstance();
}

void CClientConnectionListWorkerThread::Stop() {
    // Cleared before the event is set, so the woken loop sees it and ends.
    m_running = false;
    m_wake.SetEvent();
}
