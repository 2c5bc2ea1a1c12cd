/*
 * Hands one owned server between threads under a single lock, so a callback running in With
 * finishes before Take can remove the object it uses.
 */
#include "engine/core/ConfigServerSlot.h"

#include "engine/core/ConfigListenSocket.h"

CConfigServerSlot::CConfigServerSlot() = default;

CConfigServerSlot::~CConfigServerSlot() = default;

void CConfigServerSlot::Set(std::unique_ptr<CConfigListenSocket> server) {
    CSingleLock lock(&m_lock, TRUE);
    // A server still held from before is destroyed here, under the lock.
    m_server = std::move(server);
}

std::unique_ptr<CConfigListenSocket> CConfigServerSlot::Take() {
    CSingleLock lock(&m_lock, TRUE);
    return std::move(m_server);
}

void CConfigServerSlot::With(const std::function<void(CConfigListenSocket&)>& fn) {
    CSingleLock lock(&m_lock, TRUE);
    if (m_server) fn(*m_server);
}
