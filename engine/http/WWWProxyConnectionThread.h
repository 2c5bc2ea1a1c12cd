// The worker of one browser connection: it makes HTTP proxy connections and runs the next
// request of a keep-alive browser once the answer before it has gone out.
#pragma once

#include "engine/services/ProxyConnectionThread.h"

class CWWWProxyConnectionThread : public CProxyConnectionThread {
  public:
    // The answer before went out: serve the browser's next request (lParam: the connection's
    // identity).
    static constexpr UINT WM_NEXT_REQUEST = 0x577;

    using CProxyConnectionThread::CProxyConnectionThread;

    CProxyConnection* CreateConnection() override;
    void OnThreadMessage(const MSG& msg) override;
};
