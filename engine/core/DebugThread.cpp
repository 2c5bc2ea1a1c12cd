#include "engine/core/DebugThread.h"

#include <chrono>
#include <memory>

#include "engine/core/EngineApp.h"
#include "platform/Format.h"
#include "shared/socketcore/ASocket.h"
#include "shared/socketcore/LiveSocketList.h"

IMPLEMENT_DYNCREATE(CDebugThread, CObject)

CDebugThread::CDebugThread() : m_thread([this] { Run(); }) {
    EngineApp().AdoptDebugThread(std::unique_ptr<CDebugThread>(this));
}

CDebugThread::~CDebugThread() {
    if (m_thread.joinable()) m_thread.join();
}

void CDebugThread::Run() {
    CEngineApp& app = EngineApp();
    // Waits on the engine's stop, not on a timer: idle, it costs nothing, and it ends at once.
    while (!app.IsStopping()) {
        app.ReportStatusText(Format("Sockets used: %d", static_cast<int>(EngineSocketList().GetCount())));
        app.ReportStatusText(Format("Known sockets: %d", static_cast<int>(CASocket::GetSocketCount())));
        if (app.WaitForStop(std::chrono::milliseconds(kRefreshMs))) break;
    }
}
