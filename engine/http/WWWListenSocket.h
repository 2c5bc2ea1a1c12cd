// The HTTP proxy's listening socket. When the scheduler restarts or stops, the connections that
// carry the prefetcher's scheduled (or browser-driven) work are closed, each on its own loop, which
// alone may read its connection's request.
#pragma once

#include "engine/http/WWWProxyConnectionThread.h"
#include "engine/services/ProxyListenSocket.h"

class CWWWListenSocket : public CProxyListenSocket {
  public:
    CWWWListenSocket(CProxyService& service, const std::string& address, UINT port)
        : CProxyListenSocket(service, address, port, false, false) {}

    void OnSchedulerRestart() override {
        PostToEveryWorker(CWWWProxyConnectionThread::WM_CLOSE_PREFETCH, kScheduledPrefetch);
    }
    void OnSchedulerStop() override {
        PostToEveryWorker(CWWWProxyConnectionThread::WM_CLOSE_PREFETCH, kBrowserPrefetch);
    }
};
