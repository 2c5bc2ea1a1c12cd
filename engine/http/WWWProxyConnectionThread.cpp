#include "engine/http/WWWProxyConnectionThread.h"

#include "engine/http/WWWProxyConnection.h"

CProxyConnection* CWWWProxyConnectionThread::CreateConnection() {
    return new CWWWProxyConnection(this);
}

void CWWWProxyConnectionThread::OnThreadMessage(const MSG& msg) {
    if (msg.message != WM_NEXT_REQUEST) {
        CProxyConnectionThread::OnThreadMessage(msg);
        return;
    }
    // A late notice for a connection that ended meanwhile is dropped.
    auto* connection = static_cast<CWWWProxyConnection*>(GetConnection());
    if (connection && connection->GetId() == static_cast<uint32_t>(msg.lParam))
        connection->ServeNextRequest();
    CheckConnection();
}
