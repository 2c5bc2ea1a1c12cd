/*
 * Builds re-entrant locks on a recursive mutex, and events on a flag guarded by a mutex. A thread
 * either sleeps in CEvent::Lock or registers a waiter, which SetEvent wakes and which must then
 * claim the signal with TryConsume. Both ways end in ConsumeLocked, so one auto-reset signal has
 * one taker.
 */
#include "platform/Sync.h"

#include <algorithm>
#include <chrono>

BOOL CCriticalSection::Lock(DWORD timeout) {
    if (timeout == 0) return m_mutex.try_lock() ? TRUE : FALSE;
    m_mutex.lock();
    return TRUE;
}

BOOL CCriticalSection::Unlock() {
    m_mutex.unlock();
    return TRUE;
}

CSingleLock::CSingleLock(CSyncObject* object, BOOL initialLock) : m_object(object) {
    if (initialLock) Lock();
}

CSingleLock::~CSingleLock() {
    Unlock();
}

BOOL CSingleLock::Lock(DWORD timeout) {
    // A repeated Lock takes nothing more, so the one Unlock on destruction balances it.
    if (!m_locked) m_locked = m_object->Lock(timeout);
    return m_locked;
}

BOOL CSingleLock::Unlock() {
    if (m_locked) m_locked = !m_object->Unlock();
    return !m_locked;
}

CEvent::CEvent(BOOL initiallyOwn, BOOL manualReset) : m_signalled(initiallyOwn), m_manualReset(manualReset) {}

BOOL CEvent::SetEvent() {
    // Waiters are told under the lock so that a waiter may destroy the event as soon as it returns.
    std::lock_guard lock(m_mutex);
    m_signalled = true;
    // With auto-reset, the first waiter to run clears the flag and the others sleep on.
    m_changed.notify_all();
    for (IEventWaiter* waiter : m_waiters)
        waiter->Wake();
    return TRUE;
}

BOOL CEvent::ResetEvent() {
    std::lock_guard lock(m_mutex);
    m_signalled = false;
    return TRUE;
}

// The caller holds m_mutex, which makes the test and the reset one step.
bool CEvent::ConsumeLocked() {
    if (!m_signalled) return false;
    if (!m_manualReset) m_signalled = false;
    return true;
}

BOOL CEvent::Lock(DWORD timeout) {
    std::unique_lock lock(m_mutex);
    auto set = [this] { return m_signalled; };
    if (timeout == INFINITE)
        m_changed.wait(lock, set);
    else if (!m_changed.wait_for(lock, std::chrono::milliseconds(timeout), set))
        return FALSE;
    return ConsumeLocked() ? TRUE : FALSE;
}

bool CEvent::TryConsume() {
    std::lock_guard lock(m_mutex);
    return ConsumeLocked();
}

void CEvent::AddWaiter(IEventWaiter* waiter) {
    std::lock_guard lock(m_mutex);
    m_waiters.push_back(waiter);
}

void CEvent::RemoveWaiter(IEventWaiter* waiter) {
    // SetEvent holds this lock during its wakes, so a waiter with no entry left gets no late Wake.
    std::lock_guard lock(m_mutex);
    auto it = std::find(m_waiters.begin(), m_waiters.end(), waiter);
    if (it != m_waiters.end()) m_waiters.erase(it);
}
