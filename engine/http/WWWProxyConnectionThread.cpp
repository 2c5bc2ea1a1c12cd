/*
 * Creates the worker's HTTP proxy connection and sorts the messages posted to the thread. News
 * about one connection carries its identity, which is compared with the connection held now before
 * a handler runs; WM_CLOSE_PREFETCH goes by the kind of work the current request carries instead.
 * Messages of other kinds go to the base class.
 */
#include "engine/http/WWWProxyConnectionThread.h"

#include "engine/http/WWWProxyConnection.h"

CProxyConnection* CWWWProxyConnectionThread::CreateConnection() {
    return new CWWWProxyConnection(this);
}

namespace {
bool CarriesPrefetchWork(const CHttpHeader& request, LPARAM work) {
    // A request with both depth headers counts as scheduled work only, so closing the browser
    // prefetches leaves it running.
    if (work == kScheduledPrefetch) return request.m_precacheMaxDepth.present;
    return request.m_precacheDepth.present && !request.m_precacheMaxDepth.present;
}
}  // namespace

void CWWWProxyConnectionThread::OnThreadMessage(const MSG& msg) {
    if (msg.message == WM_CLOSE_PREFETCH) {
        CProxyConnection* connection = GetConnection();
        if (connection && CarriesPrefetchWork(connection->GetHeader(), msg.lParam)) OnCloseConnection();
        return;
    }
    bool shared = msg.message == WM_SHARED_CHUNKS || msg.message == WM_SHARED_COMPLETE ||
                  msg.message == WM_SHARED_HAND_OVER || msg.message == WM_SHARED_READ_ON;
    if (msg.message != WM_NEXT_REQUEST && !shared) {
        CProxyConnectionThread::OnThreadMessage(msg);
        return;
    }
    // A late notice for a connection that ended meanwhile is dropped.
    auto* connection = static_cast<CWWWProxyConnection*>(GetConnection());
    if (connection && connection->GetId() == static_cast<uint32_t>(msg.lParam)) {
        if (msg.message == WM_NEXT_REQUEST)
            connection->ServeNextRequest();
        else if (msg.message == WM_SHARED_READ_ON)
            connection->ReadOnForWaiters();
        else
            connection->OnSharedFetchNews();
    }
    // Also reached when the notice was dropped as late.
    CheckConnection();
}
