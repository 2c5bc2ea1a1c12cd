#include "monitor-engine/MonitorConnection.h"

#include "monitor-engine/IpRangeList.h"
#include "monitor-engine/MonitorEngineApp.h"
#include "monitor-engine/MonitorListenSocket.h"
#include "monitor-engine/MonitorMessage.h"
#include "platform/MessageLoop.h"
#include "shared/records/ConfigMessage.h"

CMonitorConnection::CMonitorConnection(CMonitorListenSocket* listener)
    : m_listener(listener), m_reader(CMonitorMessage::kMaxFrame) {}

// Its listener took it out of the list first; the listener may be gone by now.
CMonitorConnection::~CMonitorConnection() = default;

void CMonitorConnection::Discard() {
    if (m_closing) return;
    m_closing = true;
    std::unique_ptr<CMonitorConnection> self = m_listener->TakeConnection(this);
    Close();
    // Freed once the handler that dropped it has returned: calls on the stack finish first.
    DeleteAfterHandler(self.release());
}

bool CMonitorConnection::IsLoopbackPeer() {
    return CMonitorMessage::IsLoopbackAddress(GetPeerAddress());
}

void CMonitorConnection::SendPayload(std::string_view payload) {
    if (m_closing) return;
    if (GetQueuedBufferCount() >= kMaxQueuedFrames) {
        m_listener->App().ShowMessage("Monitor connection from " + GetPeerAddress() +
                                      " closed: it does not read its answers.");
        Discard();
        return;
    }
    std::string frame = CFrameReader::Frame(payload);
    int sentNow = 0;
    bool gone = false;
    if (SendData(&sentNow, &gone, frame.data(), static_cast<int>(frame.size())) < 0) Discard();
}

void CMonitorConnection::OnConnect(int) {
    std::string address = GetPeerAddress();
    CIpRangeList* ranges = m_listener->App().IpRanges();
    if (address == "127.0.0.1" || (ranges && ranges->IsAllowed(address))) return;
    OnClose(WSAECONNREFUSED);
}

void CMonitorConnection::OnSend(int error) {
    // Whatever was sent before this first notice waited in the queue and goes first.
    CDalvantoSocket::OnSend(error);
    if (m_settingsSent || m_closing) return;
    m_settingsSent = true;
    m_listener->SendFirstBatch(*this);
}

void CMonitorConnection::OnClose(int) {
    Discard();
}

void CMonitorConnection::OnReceiveData(char* data, int length) {
    if (m_closing) return;
    CFrameReader::Status status =
        m_reader.Feed(std::string_view(data, static_cast<size_t>(length)),
                      [this](std::string_view payload) { return Dispatch(payload); });
    if (status != CFrameReader::Status::kBadLength) return;
    // Nothing behind a bad length can be framed again: this peer goes, the others are served on.
    m_listener->App().ShowMessage("Monitor connection from " + GetPeerAddress() + " closed: frame length " +
                                  std::to_string(m_reader.BadLength()) + ".");
    Discard();
}

bool CMonitorConnection::Dispatch(std::string_view payload) {
    m_listener->Handle(*this, CConfigMessage::ParseRequest(payload), payload);
    return !m_closing;
}
