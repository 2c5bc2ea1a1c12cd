// The debug assistant: a thread that reports how many socket objects the engine holds, as status
// lines every five seconds, until the engine starts to stop. Made by class name only
// (CRuntimeClass::FromName("CDebugThread")->CreateObject()); nothing in the engine's start makes it.
#pragma once

#include <thread>

#include "platform/RuntimeClass.h"

class CDebugThread : public CObject {
    DECLARE_DYNCREATE(CDebugThread)

  public:
    static constexpr int kRefreshMs = 5000;

    // Starts the thread and hands the object to the engine, which ends and deletes it when it
    // stops: whoever made it keeps no pointer to it.
    CDebugThread();
    ~CDebugThread() override;
    CDebugThread(const CDebugThread&) = delete;
    CDebugThread& operator=(const CDebugThread&) = delete;

  private:
    void Run();

    std::thread m_thread;
};
