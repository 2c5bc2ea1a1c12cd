// One monitor program connected to the engine: cuts its frames, checks what the peer may ask, and
// hands each command to its listener. Everything sent before the first write-ready notice waits in
// the socket's queue; that notice then sends the switches every new monitor is told.
#pragma once

#include <string>
#include <string_view>

#include "shared/records/FrameReader.h"
#include "shared/socketcore/DalvantoSocket.h"

class CMonitorListenSocket;

class CMonitorConnection : public CDalvantoSocket {
  public:
    // A monitor that leaves this many answers unread is dropped: it must not cost the engine memory.
    static constexpr size_t kMaxQueuedFrames = 256;

    explicit CMonitorConnection(CMonitorListenSocket* listener);
    ~CMonitorConnection() override;

    // Frames the payload and sends or queues it; nothing once the connection is closing.
    void SendPayload(std::string_view payload);
    // Admission: keeps the connection when the range list admits the peer or it is 127.0.0.1.
    void OnConnect(int error) override;
    void OnSend(int error) override;
    void OnClose(int error) override;
    void OnReceiveData(char* data, int length) override;

    bool IsLoopbackPeer();
    // Out of the listener's list and closed; deleted once the running handler has returned.
    void Discard();

  private:
    // False when the connection went meanwhile.
    bool Dispatch(std::string_view payload);

    CMonitorListenSocket* const m_listener;
    CFrameReader m_reader;
    bool m_settingsSent = false;
    bool m_closing = false;
};
