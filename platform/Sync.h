// Locks and events with the class library's semantics: critical sections are re-entrant, an
// auto-reset event lets exactly one waiter through per SetEvent.
#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/Types.h"

class CSyncObject {
  public:
    virtual ~CSyncObject() = default;
    virtual BOOL Lock(DWORD timeout = INFINITE) = 0;
    virtual BOOL Unlock() = 0;
};

// Re-entrant: the owning thread may lock it again and must unlock it as often.
class CCriticalSection : public CSyncObject {
  public:
    BOOL Lock(DWORD timeout = INFINITE) override;
    BOOL Unlock() override;

  private:
    std::recursive_timed_mutex m_mutex;
};

// Holds a lock for a scope; unlocks on destruction when still locked.
class CSingleLock {
  public:
    explicit CSingleLock(CSyncObject* object, BOOL initialLock = FALSE);
    ~CSingleLock();
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;

    BOOL Lock(DWORD timeout = INFINITE);
    BOOL Unlock();
    BOOL IsLocked() const { return m_locked; }

  private:
    CSyncObject* m_object;
    BOOL m_locked = FALSE;
};

// A sleeper on several events at once (a thread's message queue): told when one of them is set.
class IEventWaiter {
  public:
    virtual void Wake() = 0;

  protected:
    ~IEventWaiter() = default;
};

class CEvent : public CSyncObject {
  public:
    explicit CEvent(BOOL initiallyOwn = FALSE, BOOL manualReset = FALSE);
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    BOOL SetEvent();
    BOOL ResetEvent();
    // Waits until set; an auto-reset event is reset again by the one waiter it releases.
    BOOL Lock(DWORD timeout = INFINITE) override;
    BOOL Unlock() override { return TRUE; }

    // For waits on several objects: takes the signal when set (resetting an auto-reset event).
    bool TryConsume();
    void AddWaiter(IEventWaiter* waiter);
    void RemoveWaiter(IEventWaiter* waiter);

  private:
    bool ConsumeLocked();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<IEventWaiter*> m_waiters;
    bool m_signalled;
    const bool m_manualReset;
};
