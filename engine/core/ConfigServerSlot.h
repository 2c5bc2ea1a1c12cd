// The configuration server while it exists: any thread may push to it, and it is never deleted
// under a pusher's feet.
#pragma once

#include <functional>
#include <memory>

#include "platform/Sync.h"

class CConfigListenSocket;

class CConfigServerSlot {
  public:
    CConfigServerSlot();
    ~CConfigServerSlot();
    CConfigServerSlot(const CConfigServerSlot&) = delete;
    CConfigServerSlot& operator=(const CConfigServerSlot&) = delete;

    void Set(std::unique_ptr<CConfigListenSocket> server);
    // The caller deletes it without the lock: closing its connections runs the thread's messages.
    std::unique_ptr<CConfigListenSocket> Take();
    // Runs `fn` with the server while it exists.
    void With(const std::function<void(CConfigListenSocket&)>& fn);

  private:
    CCriticalSection m_lock;
    std::unique_ptr<CConfigListenSocket> m_server;
};
