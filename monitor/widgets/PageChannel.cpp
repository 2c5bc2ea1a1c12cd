/*
 * Looks up the engine socket on each call and keeps no pointer to it; without a socket, sending
 * returns false and the channel counts as closed.
 */
#include "monitor/widgets/PageChannel.h"

bool CPageChannel::SendText(const std::string& text) {
    CMonitorClientSocket* socket = m_app.Socket();
    return socket && socket->SendText(text);
}

bool CPageChannel::SendObject(const CDVObject& record, int32_t code) {
    CMonitorClientSocket* socket = m_app.Socket();
    return socket && socket->SendObject(record, code);
}

bool CPageChannel::IsOpen() const {
    CMonitorClientSocket* socket = m_app.Socket();
    return socket && socket->IsOpen();
}
