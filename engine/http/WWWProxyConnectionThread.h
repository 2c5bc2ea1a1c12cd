// The worker of one browser connection: it makes HTTP proxy connections and runs the next
// request of a keep-alive browser once the answer before it has gone out.
#pragma once

#include "engine/services/ProxyConnectionThread.h"

// The prefetcher's work a connection's request may carry: a scheduled task's ("DV-Precache-MaxDepth:")
// or a browser's page's links (a depth without a maximum).
enum PrefetchWork : LPARAM { kScheduledPrefetch = 1, kBrowserPrefetch = 2 };

class CWWWProxyConnectionThread : public CProxyConnectionThread {
  public:
    // The answer before went out: serve the browser's next request (lParam: the connection's
    // identity).
    static constexpr UINT WM_NEXT_REQUEST = 0x577;
    // News of the shared fetch the connection holds (lParam: the connection's identity): chunks to
    // take, the answer's end, its turn to send its own request; for the owner, room for chunks.
    static constexpr UINT WM_SHARED_CHUNKS = 0x574;
    static constexpr UINT WM_SHARED_COMPLETE = 0x575;
    static constexpr UINT WM_SHARED_HAND_OVER = 0x576;
    static constexpr UINT WM_SHARED_READ_ON = 0x57a;
    // Close the connection when its current request carries that work (lParam: PrefetchWork).
    static constexpr UINT WM_CLOSE_PREFETCH = 0x57c;

    using CProxyConnectionThread::CProxyConnectionThread;

    CProxyConnection* CreateConnection() override;
    void OnThreadMessage(const MSG& msg) override;
};
