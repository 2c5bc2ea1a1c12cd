// The connection to the monitor engine on Qt's sockets: connects at once, frames what is sent
// (messages sent before the connect completes go out in order once it does), cuts what arrives into
// messages (received, in order) and reports a refused, broken or badly framed connection once as
// failed (and ended).
#pragma once

#include <QTcpSocket>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "shared/records/DVMessage.h"
#include "shared/records/FrameReader.h"
#include "ui/core/Channel.h"

class CMonitorClientSocket : public CChannel {
    Q_OBJECT
  public:
    // The engine sends short texts and small records; nothing near this.
    static constexpr int32_t kMaxFrame = 1024 * 1024;

    CMonitorClientSocket(const std::string& address, uint16_t port, QObject* parent = nullptr);
    ~CMonitorClientSocket() override;

    bool HasFailed() const { return m_failed; }
    bool IsConnected() const { return m_connected; }

    // A text with its NUL, framed; false once the connection failed.
    bool SendText(const std::string& text) override;
    bool SendObject(const CDVObject& record, int32_t code) override;
    // The record's object message with the sign given ('+' asks for a change).
    bool SendObject(const CDVObject& record, int32_t code, char sign);
    bool IsOpen() const override { return !m_failed; }
    // Frames sent but not yet taken whole by the system: a bulk sender paces itself on this and
    // framesTaken instead of filling memory faster than the network drains it.
    int FramesWaiting() const { return static_cast<int>(m_frameEnds.size()); }

    // The engine's values by name: the DialOnDemand section's, then the Setup section's.
    bool RequestDialOption(bool isNumber, const std::string& key);
    bool SetDialOptionInt(const std::string& key, int32_t value);
    bool RequestConfigOption(bool isNumber, const std::string& key);
    bool SetConfigOptionInt(const std::string& key, int32_t value);
    bool SetConfigOptionString(const std::string& key, const std::string& text);

    // Cuts received bytes into messages as the socket does; public for the tests of the framing.
    void Receive(std::string_view bytes);

  signals:
    void connected();
    void failed();
    // The system took some waiting bytes; FramesWaiting may have dropped.
    void framesTaken();

  private:
    bool WriteFrame(std::string_view payload);
    void Fail();

    QTcpSocket* m_socket;
    CFrameReader m_reader{kMaxFrame};
    bool m_connected = false;
    bool m_failed = false;
    // Where each waiting frame ends, in bytes since the socket was made.
    std::deque<qint64> m_frameEnds;
    qint64 m_bytesQueued = 0;
    qint64 m_bytesTaken = 0;
};
